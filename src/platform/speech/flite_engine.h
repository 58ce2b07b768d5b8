#pragma once

#include "platform/audio/pcm.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A voice built into flite.
struct FliteVoiceInfo {
    std::string name;        // flite's own name: "kal", "kal16", "awb", "rms", "slt"
    std::string description; // e.g. "US English, male, 8 kHz"
};

// The flite library with its US English voices, registered on first use. Voices are shared
// process-wide and their settings are changed per call, so every call takes the engine's lock;
// any thread may call.
class FliteEngine {
public:
    // Returns the engine, registering the voices on first use. Throws PlatformError when no voice
    // could be registered.
    static FliteEngine& instance();

    FliteEngine(const FliteEngine&) = delete;
    FliteEngine& operator=(const FliteEngine&) = delete;

    const std::vector<FliteVoiceInfo>& voices() const { return infos_; }

    // Synthesises `text` (ASCII is read; other characters are skipped by flite) with voice number
    // `voice`, every sound lengthened by `durationStretch` (1 = normal, 2 = half as fast).
    // Throws PlatformError for a voice number out of range or a failed synthesis.
    Pcm synthesize(size_t voice, double durationStretch, std::string_view text);

private:
    FliteEngine();

    std::mutex mutex_;
    std::vector<void*> voices_; // cst_voice*, kept opaque so that flite's headers stay inside
    std::vector<FliteVoiceInfo> infos_;
};

} // namespace platform
