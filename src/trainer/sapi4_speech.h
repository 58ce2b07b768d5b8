#pragma once

#include <QStringList>
#include <memory>
#include <optional>

#include "platform/speech/audio_destination.h"
#include "platform/speech/tts_central.h"
#include "platform/speech/tts_enumerator.h"
#include "platform/speech/tts_mode_info.h"

// The second-generation voices as the main and dictionary windows share them: one audio
// destination, one mode enumerator, the saved mode (the chosen voice) and the central that
// speaks with it. A voice chosen in either window is the voice of both.
class Sapi4Speech {
public:
    // Makes a new audio destination: the default sound output now, or none (silent).
    void createAudioDestination();

    // Makes a new enumerator and returns the names of all its modes in order, then saves the
    // first mode. Throws PlatformError when the engine has no voice; the enumerator is gone
    // then.
    QStringList enumerateVoices();

    // Selects the saved mode into a new central. A failure is not reported: there is no
    // central afterwards, and the voices say nothing.
    void selectSavedVoice();

    // Makes mode number `index` of the enumeration (from 0) the saved mode and selects it: a
    // new audio destination, the enumeration restarted and walked index + 1 steps. Does nothing
    // without an enumerator. Throws PlatformError when the walk fails.
    void chooseVoice(int index);

    bool hasEnumerator() const { return enumerator_ != nullptr; }
    // The central of the chosen voice, or null.
    platform::TtsCentral* central() const { return central_.get(); }

    // Sends the control tags `tags` and then `text` to the central; nothing without one.
    // Throws PlatformError for malformed tags.
    void speak(const QString& tags, const QString& text);
    // Sends control tags only. Throws PlatformError for malformed tags.
    void inject(const QString& tags);

private:
    std::unique_ptr<platform::AudioDestination> destination_;
    std::unique_ptr<platform::TtsEnumerator> enumerator_;
    std::optional<platform::TtsModeInfo> savedMode_;
    std::unique_ptr<platform::TtsCentral> central_;
};
