#pragma once

#include <QString>

#include <memory>

class QDialog;
class QWidget;

namespace platform {

class SpSharedRecoContext;

// The recognizer's own settings dialogs, by type name:
//   "MicTraining"           input level meter and a phrase to read for checking the microphone
//   "AudioVolume"           input level meter
//   "AudioProperties"       choice of the input device
//   "AddRemoveWord"         the user lexicon: words and their pronunciations
//   "RecoProfileProperties" sensitivity of speech detection
// Every other type ("UserTraining", "EngineProperties", …) is unsupported.
class SpRecognizer {
public:
    explicit SpRecognizer(SpSharedRecoContext& context) : context_(context) {}

    bool isUISupported(const QString& type) const;

    // Shows the dialog `type` with `title`, modal over `parent`, and returns when it is closed.
    // Throws PlatformError for an unsupported type.
    void displayUI(QWidget* parent, const QString& title, const QString& type);

    // The dialog `type` with `title`, made but not shown; null for an unsupported type.
    std::unique_ptr<QDialog> createDialog(QWidget* parent, const QString& title, const QString& type);

private:
    SpSharedRecoContext& context_;
};

} // namespace platform
