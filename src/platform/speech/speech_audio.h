#pragma once

#include "platform/audio/pcm.h"

#include <cstdint>
#include <vector>

namespace platform {

// A mouth shape with its time in the audio: one per phoneme, in order. `viseme` and
// `nextViseme` are the 22 mouth-shape ids 0…21 (0 = silence).
struct VisemeEvent {
    std::int64_t positionMs = 0;
    int durationMs = 0;
    int viseme = 0;
    int nextViseme = 0;
};

// One synthesised utterance: its sound, the mouth shapes over it, and where each sentence starts
// (ms, ascending, the first at 0), so that playback can skip sentences.
struct SpeechAudio {
    Pcm pcm;
    std::vector<VisemeEvent> visemes;
    std::vector<std::int64_t> sentenceStartsMs;
};

} // namespace platform
