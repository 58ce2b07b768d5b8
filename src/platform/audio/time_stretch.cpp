/*
 * Lengthens sound without changing pitch. Hann-windowed frames are overlap-added at a fixed output
 * hop while the input read position advances more slowly. Each frame is nudged to the offset whose
 * waveform best matches where the previous frame would naturally continue.
 */
#include "platform/audio/time_stretch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Offset in [-tolerance, tolerance] around `nominal` whose frame correlates best with the
// natural continuation of the previous frame.
std::ptrdiff_t bestOffset(std::span<const double> x, std::ptrdiff_t continuation, std::ptrdiff_t nominal,
                          std::ptrdiff_t frame, std::ptrdiff_t tolerance)
{
    const auto size = std::ptrdiff_t(x.size());
    std::ptrdiff_t best = 0;
    double bestScore = -1e300;
    for (std::ptrdiff_t d = -tolerance; d <= tolerance; ++d) {
        const std::ptrdiff_t start = nominal + d;
        if (start < 0 || start + frame > size || continuation + frame > size)
            continue;
        double score = 0;
        // The score is an unnormalised dot product over every second sample. Candidates that would
        // read past the padded input are skipped, and if all are skipped the offset stays 0.
        for (std::ptrdiff_t i = 0; i < frame; i += 2)
            score += x[size_t(continuation + i)] * x[size_t(start + i)];
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return best;
}

} // namespace

std::vector<std::int16_t> stretchTime(std::span<const std::int16_t> samples, int sampleRate,
                                      double factor)
{
    if (factor <= 1.0 || samples.empty() || sampleRate <= 0)
        return {samples.begin(), samples.end()};

    // The frame is 20 ms rounded down to even, and at least 16 samples: 16000 Hz gives 320
    // samples, a hop of 160 and a tolerance of 80.
    const std::ptrdiff_t frame = std::max<std::ptrdiff_t>(16, sampleRate / 50) & ~std::ptrdiff_t(1);
    const std::ptrdiff_t outHop = frame / 2;
    // Input advances outHop/factor per frame: factor 2 at 16000 Hz reads 80 new samples per 160
    // written.
    const double inHop = double(outHop) / factor;
    const std::ptrdiff_t tolerance = frame / 4;

    // Pad so that every frame read stays inside the input.
    std::vector<double> x(samples.size() + size_t(frame * 2), 0.0);
    std::copy(samples.begin(), samples.end(), x.begin());

    std::vector<double> window(static_cast<size_t>(frame));
    for (std::ptrdiff_t i = 0; i < frame; ++i)
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(frame));

    const auto outLength = size_t(std::lround(double(samples.size()) * factor));
    std::vector<double> y(outLength + size_t(frame * 2), 0.0);

    std::ptrdiff_t previous = 0;
    for (std::ptrdiff_t k = 0;; ++k) {
        const std::ptrdiff_t outPos = k * outHop;
        if (size_t(outPos) >= outLength)
            break;
        const auto nominal = std::ptrdiff_t(std::lround(double(k) * inHop));
        std::ptrdiff_t chosen = nominal;
        if (k > 0)
            chosen += bestOffset(x, previous + outHop, nominal, frame, tolerance);
        chosen = std::clamp<std::ptrdiff_t>(chosen, 0, std::ptrdiff_t(x.size()) - frame);
        for (std::ptrdiff_t i = 0; i < frame; ++i)
            y[size_t(outPos + i)] += x[size_t(chosen + i)] * window[size_t(i)];
        previous = chosen;
    }

    std::vector<std::int16_t> out(outLength);
    for (size_t i = 0; i < outLength; ++i)
        out[i] = std::int16_t(std::clamp(std::lround(y[i]), -32768L, 32767L));
    return out;
}

} // namespace platform
