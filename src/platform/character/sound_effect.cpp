/*
 * Synthesizes a sound definition into 16-bit PCM. Each tone is generated sample by sample into a
 * shared floating-point mix with its own phase, pitch slide and fade envelope; overlapping tones
 * add up, and only the finished mix is clamped and converted. One noise state runs through all
 * tones from a fixed seed, so the same definition always renders the same samples.
 */
#include "platform/character/sound_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

double waveAt(Tone::Wave wave, double phase, std::uint32_t& noise)
{
    const double cycle = phase - std::floor(phase);
    switch (wave) {
    case Tone::Square:
        return cycle < 0.5 ? 1 : -1;
    case Tone::Triangle:
        return 4 * std::abs(cycle - 0.5) - 1;
    case Tone::Noise:
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits of the linear congruential step, divided by 2^23, minus 1, fall in −1 up
        // to just under 1.
        return double(noise >> 8) / double(1u << 23) - 1;
    case Tone::Sine:
        break;
    }
    return std::sin(2 * std::numbers::pi * cycle);
}

} // namespace

Pcm renderSound(const SoundDefinition& sound, int sampleRate)
{
    int endMs = 0;
    for (const Tone& t : sound.tones)
        endMs = std::max(endMs, t.atMs + t.durationMs);
    // For example 500 ms at 22050 Hz gives 11025 samples.
    std::vector<double> mix(size_t(std::int64_t(endMs) * sampleRate / 1000), 0.0);
    std::uint32_t noise = 0x2545F491u;
    for (const Tone& t : sound.tones) {
        const size_t first = size_t(std::int64_t(t.atMs) * sampleRate / 1000);
        const size_t count = size_t(std::int64_t(t.durationMs) * sampleRate / 1000);
        // 10 ms of fade at each end, or a quarter of the tone when the tone is shorter than 40 ms.
        const double fade = std::min(0.25 * double(count), 0.01 * sampleRate);
        double phase = 0;
        for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double f = double(i) / double(count);
            // An even slide on a musical scale; straight when a pitch is 0 (noise).
            const double hz = t.fromHz > 0 && t.toHz > 0 ? t.fromHz * std::pow(t.toHz / t.fromHz, f)
                                                         : t.fromHz + (t.toHz - t.fromHz) * f;
            phase += hz / sampleRate;
            const double envelope = std::min({1.0, double(i) / fade, double(count - i) / fade});
            mix[first + i] += waveAt(t.wave, phase, noise) * t.volume * envelope;
        }
    }
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    pcm.samples.reserve(mix.size());
    for (double v : mix)
        pcm.samples.push_back(std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 30000)));
    return pcm;
}

} // namespace platform
