/*
 * Maps dialog type names to the recognizer's dialogs, each built on the shared recognition
 * context. isUISupported and createDialog list the same five names, so a name reported as
 * supported always yields a dialog.
 */
#include "platform/recognition/sp_recognizer.h"

#include "platform/platform_error.h"
#include "platform/recognition/dialogs/add_remove_word_dialog.h"
#include "platform/recognition/dialogs/audio_properties_dialog.h"
#include "platform/recognition/dialogs/level_dialog.h"
#include "platform/recognition/dialogs/reco_profile_dialog.h"

namespace platform {

bool SpRecognizer::isUISupported(const QString& type) const
{
    for (const char* t : {"MicTraining", "AudioVolume", "AudioProperties", "AddRemoveWord", "RecoProfileProperties"}) {
        if (type == QLatin1String(t))
            return true;
    }
    return false;
}

std::unique_ptr<QDialog> SpRecognizer::createDialog(QWidget* parent, const QString& title, const QString& type)
{
    std::unique_ptr<QDialog> dialog;
    // An unknown type leaves dialog null, which displayUI turns into a PlatformError.
    if (type == "MicTraining")
        dialog = std::make_unique<LevelDialog>(context_, LevelDialog::Purpose::MicrophoneCheck, parent);
    else if (type == "AudioVolume")
        dialog = std::make_unique<LevelDialog>(context_, LevelDialog::Purpose::InputLevel, parent);
    else if (type == "AudioProperties")
        dialog = std::make_unique<AudioPropertiesDialog>(context_, parent);
    else if (type == "AddRemoveWord")
        dialog = std::make_unique<AddRemoveWordDialog>(context_, parent);
    else if (type == "RecoProfileProperties")
        dialog = std::make_unique<RecoProfileDialog>(context_, parent);
    if (dialog)
        dialog->setWindowTitle(title);
    return dialog;
}

void SpRecognizer::displayUI(QWidget* parent, const QString& title, const QString& type)
{
    // The dialog is owned here and deleted when displayUI returns, after exec has ended its modal
    // loop.
    const std::unique_ptr<QDialog> dialog = createDialog(parent, title, type);
    if (!dialog)
        throw PlatformError("Recognizer: no dialog \"" + type.toStdString() + "\"");
    dialog->exec();
}

} // namespace platform
