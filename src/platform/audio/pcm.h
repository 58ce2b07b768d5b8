#pragma once

#include <cstdint>
#include <span>
#include <vector>

class QAudioFormat;
class QByteArray;

namespace platform {

// 16-bit mono sound held in memory: what the synthesisers produce, the recognizer consumes and
// the players play.
struct Pcm {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;

    // Length in milliseconds.
    std::int64_t durationMs() const;
};

// Returns `samples` converted from `fromRate` to `toRate` Hz by linear interpolation, with a
// short moving-average low-pass first when the rate drops (enough for speech, which has little
// energy near the new Nyquist frequency).
std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, int fromRate, int toRate);

// Returns interleaved sample bytes in `format` (8/16/32-bit integer or float, any channel count)
// as 16-bit mono, channels averaged. An unknown sample format gives an empty result.
std::vector<std::int16_t> toMono16(const QByteArray& bytes, const QAudioFormat& format);

// Returns mono 16-bit samples as bytes in `format`, each sample copied to every channel.
QByteArray fromMono16(std::span<const std::int16_t> samples, const QAudioFormat& format);

// Root-mean-square level of `samples` in 0…1 (full scale = 1).
double rmsLevel(std::span<const std::int16_t> samples);

} // namespace platform
