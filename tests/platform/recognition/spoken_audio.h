#pragma once

#include "platform/audio/audio_capture.h"
#include "platform/audio/pcm.h"
#include "platform/speech/sp_voice.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace testing_support {

// `text` spoken by espeak-ng's American voice as 16 kHz audio for the recognizer, with 300 ms of
// faint noise before and 800 ms after, as a microphone would give it. Deterministic.
inline std::vector<std::int16_t> spokenAudio(const QString& text, int rate = 0)
{
    platform::SpVoice voice;
    for (const platform::VoiceToken& t : voice.getVoices()) {
        if (t.attribute("Language") == "en-us")
            voice.setVoice(t);
    }
    voice.setRate(rate);
    const platform::Pcm pcm = voice.synthesize(text).pcm;
    const std::vector<std::int16_t> speech =
        platform::resample(pcm.samples, pcm.sampleRate, platform::AudioCapture::kSampleRate);
    std::uint32_t seed = 12345;
    auto noise = [&seed](size_t n) {
        std::vector<std::int16_t> out(n);
        for (auto& s : out) {
            seed = seed * 1664525u + 1013904223u;
            s = std::int16_t(int(seed >> 24) % 21 - 10);
        }
        return out;
    };
    std::vector<std::int16_t> out = noise(4800);
    out.insert(out.end(), speech.begin(), speech.end());
    const std::vector<std::int16_t> tail = noise(12800);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

} // namespace testing_support
