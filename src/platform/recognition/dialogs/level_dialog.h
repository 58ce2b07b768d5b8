#pragma once

#include "platform/audio/audio_capture.h"

#include <QDialog>

class QLabel;

namespace platform {

class LevelMeter;
class SpSharedRecoContext;

// Shows the level of the chosen microphone while the dialog is open; for the microphone check
// also a phrase to read aloud. Without a microphone it says so and the meter stays empty.
class LevelDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { MicrophoneCheck, InputLevel };

    LevelDialog(SpSharedRecoContext& context, Purpose purpose, QWidget* parent = nullptr);

    // The phrase shown for reading aloud.
    static QString testPhrase();

    LevelMeter* meter() const { return meter_; }

    // True when the microphone could be opened.
    bool hasMicrophone() const { return capture_.isActive(); }

private:
    AudioCapture capture_;
    LevelMeter* meter_;
    QLabel* status_;
};

} // namespace platform
