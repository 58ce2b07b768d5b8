/*
 * Records through a QAudioSource in push mode: each readyRead batch is folded to mono 16-bit,
 * carried to 16 kHz by a resampler that keeps its state across batches, and emitted first as a
 * level, then as samples.
 */
#include "platform/audio/audio_capture.h"

#include "platform/audio/pcm.h"
#include "platform/audio/stream_resampler.h"

#include <QAudioSource>

namespace platform {

AudioCapture::AudioCapture(QObject* parent) : QObject(parent) {}

AudioCapture::~AudioCapture()
{
    stop();
}

bool AudioCapture::start(const QAudioDevice& device)
{
    stop();
    if (device.isNull())
        return false;
    QAudioFormat wanted;
    wanted.setSampleRate(kSampleRate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    // When the device refuses 16 kHz mono Int16, its preferred format is used and the resampler
    // converts the rate.
    format_ = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    source_ = std::make_unique<QAudioSource>(device, format_);
    resampler_ = std::make_unique<StreamResampler>(format_.sampleRate(), kSampleRate);
    input_ = source_->start();
    if (!input_ || source_->error() != QAudio::NoError) {
        source_.reset();
        input_ = nullptr;
        return false;
    }
    connect(input_, &QIODevice::readyRead, this, &AudioCapture::onReadyRead);
    return true;
}

void AudioCapture::stop()
{
    if (!source_)
        return;
    source_->stop();
    source_.reset();
    input_ = nullptr;
}

void AudioCapture::onReadyRead()
{
    if (!input_)
        return;
    const QByteArray bytes = input_->readAll();
    if (bytes.isEmpty())
        return;
    // The level is measured on the resampled piece, so both signals describe the same samples.
    std::vector<std::int16_t> samples = resampler_->push(toMono16(bytes, format_));
    emit level(rmsLevel(samples));
    emit audio(samples);
}

} // namespace platform
