#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Returns `samples` played `factor` times longer (factor > 1 is slower) at the same pitch:
// Hann-windowed frames of 20 ms are overlap-added at half-frame steps, each frame taken from
// where it best continues the one before (waveform-similarity overlap-add). A factor of 1 or
// less, or an empty input, returns the input unchanged.
std::vector<std::int16_t> stretchTime(std::span<const std::int16_t> samples, int sampleRate,
                                      double factor);

} // namespace platform
