/*
 * Streaming form of the rate conversion. Each incoming sample passes through a running moving
 * average. Outputs are then interpolated between the previous and current smoothed values.
 */
#include "platform/audio/stream_resampler.h"

#include <algorithm>
#include <cmath>

namespace platform {

StreamResampler::StreamResampler(int fromRate, int toRate)
    : step_(double(fromRate) / double(toRate)),
      width_(toRate < fromRate ? std::max(1, int(std::lround(double(fromRate) / toRate))) : 1)
{
}

std::vector<std::int16_t> StreamResampler::push(std::span<const std::int16_t> piece)
{
    std::vector<std::int16_t> out;
    for (std::int16_t raw : piece) {
        // Moving average over the last width_ inputs.
        sum_ += raw;
        history_.push_back(raw);
        if (int(history_.size()) > width_) {
            sum_ -= history_.front();
            history_.erase(history_.begin());
        }
        const double current = sum_ / double(history_.size());
        // The first sample only primes previous_; nothing is output until a second sample gives an
        // interval.
        if (!started_) {
            previous_ = current;
            started_ = true;
            continue;
        }
        // Outputs between the previous input (at 0) and this one (at 1).
        while (position_ < 1.0) {
            const double v = previous_ + (current - previous_) * position_;
            out.push_back(std::int16_t(std::clamp(std::lround(v), -32768L, 32767L)));
            position_ += step_;
        }
        // Carrying the overshoot keeps spacing exact: with step 3, position 0 emits once, advances
        // to 3 and becomes 2, so the next two inputs emit nothing.
        position_ -= 1.0;
        previous_ = current;
    }
    return out;
}

} // namespace platform
