#pragma once

#include <QStringList>
#include <memory>
#include <optional>

#include "platform/speech/audio_destination.h"
#include "platform/speech/tts_central.h"
#include "platform/speech/tts_enumerator.h"
#include "platform/speech/tts_mode_info.h"

// The second-generation speech engine as the whole program shares it: the audio destination,
// the mode enumerator, the saved mode (the chosen voice) and the central that speaks with it.
// The main window sets it up at its creation and the dictionary window sets it up again; a
// voice chosen in either window is the second-generation voice of both.
//
// Every step throws PlatformError on failure and leaves what it could not make absent; the
// windows decide which failures they report.
class Sapi4Engine {
public:
    // Makes a new audio destination (the current default output).
    void createAudioDestination();

    // Makes a new enumerator and returns the names of all modes, in order; then saves the first
    // mode as the chosen one.
    QStringList enumerateVoices();

    // Selects the saved mode, with the audio destination, into a new central. Without a saved
    // mode or destination there is no central afterwards.
    void selectVoice();

    // Makes mode number `index` (from 0) the chosen one: a new audio destination, the
    // enumeration restarted and walked to that mode, then selectVoice(). Throws PlatformError
    // when the enumerator has fewer modes.
    void chooseVoice(int index);

    bool hasEnumerator() const { return enumerator_ != nullptr; }
    bool hasCentral() const { return central_ != nullptr; }
    const std::optional<platform::TtsModeInfo>& savedMode() const { return savedMode_; }
    platform::TtsCentral* central() const { return central_.get(); }

    // Sends the speed tag of `sliderPosition` (−10…10) and then `text` to the central; does
    // nothing without one.
    void speak(const QString& text, int sliderPosition);

private:
    std::optional<platform::AudioDestination> destination_;
    std::unique_ptr<platform::TtsEnumerator> enumerator_;
    std::optional<platform::TtsModeInfo> savedMode_;
    std::unique_ptr<platform::TtsCentral> central_;
};
