/*
 * Converts 16-bit mono sound between sample rates and between Qt's interleaved sample formats, and
 * measures its level. The conversions work in doubles scaled to the 16-bit range, and they round
 * and clamp only when storing back. sampleAt and storeSample use matching scales for each format.
 */
#include "platform/audio/pcm.h"

#include <QAudioFormat>
#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

std::int64_t Pcm::durationMs() const
{
    // Integer division truncates: 8000 samples at 16000 Hz give 500 ms, and 15 samples give 0 ms.
    // A zero rate gives 0 rather than dividing by zero.
    return sampleRate > 0 ? std::int64_t(samples.size()) * 1000 / sampleRate : 0;
}

std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, int fromRate, int toRate)
{
    if (fromRate == toRate || samples.empty())
        return {samples.begin(), samples.end()};
    std::vector<double> source(samples.begin(), samples.end());
    if (toRate < fromRate) {
        // The averaging width is the rate ratio rounded: 48000 to 16000 gives 3, so each output
        // sees the mean of about one output period of input. 22050 to 16000 rounds to 1, which
        // skips the filter.
        const int width = std::max(1, int(std::lround(double(fromRate) / toRate)));
        if (width > 1) {
            std::vector<double> smoothed(source.size());
            double sum = 0;
            for (size_t i = 0; i < source.size(); ++i) {
                sum += source[i];
                if (i >= size_t(width))
                    sum -= source[i - width];
                // The first width−1 outputs average only the inputs seen so far, so the start is
                // not pulled towards zero.
                smoothed[i] = sum / double(std::min<size_t>(i + 1, width));
            }
            source = std::move(smoothed);
        }
    }
    const double step = double(fromRate) / toRate;
    // The output count is the input length divided by the step, truncated: 480 samples from 48000
    // to 16000 Hz give 160.
    const size_t count = size_t(double(source.size()) / step);
    std::vector<std::int16_t> out;
    out.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const double pos = double(k) * step;
        const size_t i = size_t(pos);
        const double frac = pos - double(i);
        // The last input has no successor, so it is held flat.
        const double next = i + 1 < source.size() ? source[i + 1] : source[i];
        const double v = source[i] * (1 - frac) + next * frac;
        out.push_back(std::int16_t(std::clamp(std::lround(v), -32768L, 32767L)));
    }
    return out;
}

namespace {

double sampleAt(const char* p, QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        // UInt8 is centred on 128 and scaled by 256, so 0 maps to −32768 and 255 to 32512.
        return (double(static_cast<unsigned char>(*p)) - 128.0) * 256.0;
    case QAudioFormat::Int16: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case QAudioFormat::Int32: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        // Int32 and Float are rescaled to the 16-bit range: Int32 by dividing out 16 bits of
        // scale, Float by multiplying its ±1 range by 32767.
        return double(v) / 65536.0;
    }
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, p, 4);
        return double(v) * 32767.0;
    }
    default:
        return 0;
    }
}

void storeSample(char* p, double v, QAudioFormat::SampleFormat format)
{
    v = std::clamp(v, -32768.0, 32767.0);
    switch (format) {
    case QAudioFormat::UInt8:
        *p = char(static_cast<unsigned char>(std::lround(v / 256.0 + 128.0)));
        break;
    case QAudioFormat::Int16: {
        const auto s = std::int16_t(std::lround(v));
        std::memcpy(p, &s, 2);
        break;
    }
    case QAudioFormat::Int32: {
        const auto s = std::int32_t(std::lround(v * 65536.0));
        std::memcpy(p, &s, 4);
        break;
    }
    case QAudioFormat::Float: {
        const auto s = float(v / 32767.0);
        std::memcpy(p, &s, 4);
        break;
    }
    default:
        break;
    }
}

} // namespace

std::vector<std::int16_t> toMono16(const QByteArray& bytes, const QAudioFormat& format)
{
    const int sampleBytes = format.bytesPerSample();
    const int channels = format.channelCount();
    if (sampleBytes <= 0 || channels <= 0)
        return {};
    const int frameBytes = sampleBytes * channels;
    // A trailing partial frame is dropped.
    const qsizetype frames = bytes.size() / frameBytes;
    std::vector<std::int16_t> out;
    out.reserve(size_t(frames));
    for (qsizetype f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += sampleAt(bytes.constData() + f * frameBytes + c * sampleBytes, format.sampleFormat());
        out.push_back(std::int16_t(std::clamp(std::lround(sum / channels), -32768L, 32767L)));
    }
    return out;
}

QByteArray fromMono16(std::span<const std::int16_t> samples, const QAudioFormat& format)
{
    const int sampleBytes = format.bytesPerSample();
    const int channels = std::max(1, format.channelCount());
    QByteArray out(qsizetype(samples.size()) * sampleBytes * channels, '\0');
    char* p = out.data();
    for (std::int16_t s : samples) {
        for (int c = 0; c < channels; ++c, p += sampleBytes)
            storeSample(p, s, format.sampleFormat());
    }
    return out;
}

double rmsLevel(std::span<const std::int16_t> samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * double(s);
    return std::sqrt(sum / double(samples.size())) / 32768.0;
}

} // namespace platform
