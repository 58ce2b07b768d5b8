#include "platform/audio/audio_capture.h"

#include "platform/audio/pcm.h"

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
    format_ = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    source_ = std::make_unique<QAudioSource>(device, format_);
    source_->setVolume(volume_);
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

void AudioCapture::setVolume(double volume)
{
    volume_ = std::clamp(volume, 0.0, 1.0);
    if (source_)
        source_->setVolume(volume_);
}

double AudioCapture::volume() const
{
    return volume_;
}

void AudioCapture::onReadyRead()
{
    if (!input_)
        return;
    const QByteArray bytes = input_->readAll();
    if (bytes.isEmpty())
        return;
    std::vector<std::int16_t> samples = resample(toMono16(bytes, format_), format_.sampleRate(), kSampleRate);
    emit level(rmsLevel(samples));
    emit audio(samples);
}

} // namespace platform
