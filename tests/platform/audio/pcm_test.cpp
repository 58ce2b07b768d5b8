/*
 * Tests the audio helpers on generated sine tones: one-shot and streaming resampling, time
 * stretching, conversion of mono 16-bit samples to and from stereo formats, and RMS level. Pitch
 * is judged by counting zero crossings, so each check allows a few hertz of error and a couple of
 * samples of length.
 */
#include "platform/audio/pcm.h"
#include "platform/audio/stream_resampler.h"
#include "platform/audio/time_stretch.h"

#include <QAudioFormat>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using platform::Pcm;

std::vector<std::int16_t> sine(double hz, int rate, double seconds)
{
    // The amplitude is 10000, well inside the 16-bit range, and the length is rate × seconds
    // truncated: 440 Hz at 16000 Hz for 1 s gives 16000 samples.
    std::vector<std::int16_t> out(size_t(rate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = std::int16_t(10000 * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return out;
}

// Frequency estimated from rising zero crossings.
double frequencyOf(const std::vector<std::int16_t>& s, int rate)
{
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        crossings += s[i - 1] < 0 && s[i] >= 0;
    return crossings * double(rate) / double(s.size());
}

TEST(Resample, KeepsDurationAndPitch)
{
    struct Case { int from, to; };
    for (const Case c : {Case{22050, 16000}, Case{8000, 16000}, Case{48000, 16000}, Case{16000, 16000}}) {
        const auto in = sine(440, c.from, 1.0);
        const auto out = platform::resample(in, c.from, c.to);
        // One second of input must give about c.to samples. The 16000 → 16000 case checks that an
        // equal rate keeps length and pitch.
        EXPECT_NEAR(double(out.size()), c.to, 2) << c.from << " -> " << c.to;
        EXPECT_NEAR(frequencyOf(out, c.to), 440, 5) << c.from << " -> " << c.to;
    }
}

TEST(StreamResampler, PiecesGiveTheSameAsOneBuffer)
{
    for (const int from : {48000, 44100, 16000, 8000}) {
        const auto in = sine(300, from, 1.0);
        platform::StreamResampler whole(from, 16000);
        const auto once = whole.push(in);
        platform::StreamResampler pieces(from, 16000);
        std::vector<std::int16_t> joined;
        // 997 divides none of the rates, so piece edges fall at varying phases. Matching the
        // one-buffer output shows the resampler keeps its state across push calls.
        for (size_t at = 0; at < in.size(); at += 997) {
            const auto part = pieces.push(std::span(in).subspan(at, std::min<size_t>(997, in.size() - at)));
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(joined, once) << from;
        EXPECT_NEAR(double(once.size()), 16000, 2) << from;
        EXPECT_NEAR(frequencyOf(once, 16000), 300, 4) << from;
    }
}

TEST(TimeStretch, LengthensWithoutChangingPitch)
{
    for (const double factor : {1.4, 2.0, 3.0}) {
        const auto in = sine(220, 22050, 0.5);
        const auto out = platform::stretchTime(in, 22050, factor);
        EXPECT_NEAR(double(out.size()), double(in.size()) * factor, 2) << factor;
        EXPECT_NEAR(frequencyOf(out, 22050), 220, 6) << factor;
    }
    const auto in = sine(220, 22050, 0.1);
    EXPECT_EQ(platform::stretchTime(in, 22050, 0.5), in) << "a factor below 1 is left alone";
}

TEST(PcmConversion, MonoRoundTripThroughStereoFormats)
{
    const std::vector<std::int16_t> mono = {0, 1000, -1000, 32767, -32768};
    for (const auto sf : {QAudioFormat::Int16, QAudioFormat::Int32, QAudioFormat::Float}) {
        QAudioFormat f;
        f.setSampleRate(16000);
        f.setChannelCount(2);
        f.setSampleFormat(sf);
        const QByteArray bytes = platform::fromMono16(mono, f);
        // bytesPerFrame covers both channels, so each mono sample fills one whole stereo frame.
        EXPECT_EQ(bytes.size(), qsizetype(mono.size()) * f.bytesPerFrame());
        const auto back = platform::toMono16(bytes, f);
        ASSERT_EQ(back.size(), mono.size()) << sf;
        for (size_t i = 0; i < mono.size(); ++i)
            EXPECT_NEAR(back[i], mono[i], 1) << "format " << sf << " sample " << i;
    }
}

TEST(PcmConversion, LevelOfFullScaleSineAndSilence)
{
    // The RMS of a sine of amplitude A is A/√2. On the 32768 full scale this is 10000 / 32768 /
    // 1.414 ≈ 0.216.
    EXPECT_NEAR(platform::rmsLevel(sine(440, 16000, 0.2)), 10000 / 32768.0 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(platform::rmsLevel(std::vector<std::int16_t>(100, 0)), 0);
    // An empty input gives 0 rather than dividing by zero samples.
    EXPECT_EQ(platform::rmsLevel({}), 0);
}

} // namespace
