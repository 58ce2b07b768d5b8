#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Converts a stream of mono 16-bit sound arriving in pieces from one rate to another, as if the
// pieces were one buffer: linear interpolation, with a moving-average low-pass before it when
// the rate drops. Keeps what it needs of the last piece for the next.
class StreamResampler {
public:
    StreamResampler(int fromRate, int toRate);

    // Returns the output that `piece` completes.
    std::vector<std::int16_t> push(std::span<const std::int16_t> piece);

private:
    double step_;           // input samples per output sample
    int width_;             // moving-average width (1: none)
    std::vector<double> history_; // the last width_ − 1 inputs, for the average
    double sum_ = 0;        // sum over the averaging window
    double previous_ = 0;   // last filtered input sample
    double position_ = 0;   // next output position, in input samples after `previous_`
    bool started_ = false;
};

} // namespace platform
