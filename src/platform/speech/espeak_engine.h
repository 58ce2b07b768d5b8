#pragma once

#include "platform/speech/speech_audio.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A voice of espeak-ng as the library lists it.
struct EspeakVoiceInfo {
    std::string identifier; // file name below espeak-ng-data/voices, e.g. "gmw/en-US"
    std::string name;       // e.g. "English (America)"
    std::string language;   // the preferred language code, e.g. "en-us"
    int gender = 0;         // 0 unknown, 1 male, 2 female
};

// The espeak-ng library, which holds one synthesiser per process. It is initialised on first use
// to hand back sound and phoneme events (it never plays anything itself), and is used by one
// caller at a time: every call takes the engine's lock, so any thread may call.
class EspeakEngine {
public:
    // Returns the engine, initialising the library on first use. Throws PlatformError when
    // espeak-ng or its data is missing (on every call, then).
    static EspeakEngine& instance();

    EspeakEngine(const EspeakEngine&) = delete;
    EspeakEngine& operator=(const EspeakEngine&) = delete;

    // All voices of the library, in its order.
    std::vector<EspeakVoiceInfo> voices() const;

    // Synthesises `utf8` with the voice `identifier` at `wordsPerMinute` (the library's normal
    // speed is 175; it goes no slower than 80). Returns the sound (22 050 Hz), one viseme event per phoneme
    // and the sentence starts. When `cancelled` becomes true the synthesis stops and what was
    // made so far is returned. Throws PlatformError for an unknown voice.
    SpeechAudio synthesize(const std::string& identifier, int wordsPerMinute, std::string_view utf8,
                           const std::atomic<bool>* cancelled = nullptr);

    // Returns the phoneme names of `utf8` as the voice `identifier` pronounces it, in order,
    // without stress marks, pauses or language-switch markers. Throws PlatformError for an
    // unknown voice.
    std::vector<std::string> phonemes(const std::string& identifier, std::string_view utf8);

private:
    explicit EspeakEngine(int sampleRate);
    void selectVoice(const std::string& identifier);

    mutable std::mutex mutex_;
    int sampleRate_;
    std::string currentVoice_;
};

} // namespace platform
