/*
 * Plays one Pcm through a QAudioSink that pulls from an in-memory PcmSource, whose read offset
 * seek moves directly. When no sink can run, a silent clock takes its place, made of a
 * QElapsedTimer plus a single-shot timer. Both paths end in finish, which stops everything and
 * emits finished. stop clears playing_ first, so a later finish call does nothing. Position comes
 * from the source offset minus what the sink still buffers, or from the clock.
 */
#include "platform/audio/pcm_player.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>

#include <algorithm>

namespace platform {

// The bytes of one sound, read by the sink from a position that playback may move.
class PcmSource : public QIODevice {
public:
    // The source is opened at construction so the sink can read it straight away; writes are
    // refused.
    explicit PcmSource(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }

    qint64 offset() const { return offset_; }
    void setOffset(qint64 offset) { offset_ = std::clamp<qint64>(offset, 0, bytes_.size()); }
    qint64 size() const override { return bytes_.size(); }
    bool isSequential() const override { return true; }
    // This counts the bytes left after offset_ plus whatever QIODevice itself has buffered.
    qint64 bytesAvailable() const override { return bytes_.size() - offset_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, bytes_.size() - offset_);
        if (n <= 0)
            return 0;
        std::copy_n(bytes_.constData() + offset_, n, data);
        offset_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 offset_ = 0;
};

PcmPlayer::PcmPlayer(QObject* parent) : QObject(parent)
{
    clockEnd_.setSingleShot(true);
    connect(&clockEnd_, &QTimer::timeout, this, &PcmPlayer::finish);
}

PcmPlayer::~PcmPlayer()
{
    stop();
}

void PcmPlayer::start(const Pcm& pcm, const QAudioDevice& device)
{
    stop();
    durationMs_ = pcm.durationMs();
    playing_ = true;
    // An empty sound, a zero rate or a null device still runs the clock for the sound's length,
    // which is zero when the sound is empty.
    if (device.isNull() || pcm.samples.empty() || pcm.sampleRate <= 0) {
        startSilentClock(0);
        return;
    }

    QAudioFormat format;
    format.setSampleRate(pcm.sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    QByteArray bytes;
    if (device.isFormatSupported(format)) {
        bytes = fromMono16(pcm.samples, format);
    } else {
        format = device.preferredFormat();
        // Using the device's preferred format converts both the rate and the sample format.
        bytes = fromMono16(resample(pcm.samples, pcm.sampleRate, format.sampleRate()), format);
    }
    bytesPerSecond_ = std::int64_t(format.bytesPerFrame()) * format.sampleRate();
    source_ = std::make_unique<PcmSource>(std::move(bytes));
    sink_ = std::make_unique<QAudioSink>(device, format);
    connect(sink_.get(), &QAudioSink::stateChanged, this, &PcmPlayer::onSinkStateChanged);
    sink_->start(source_.get());
    // A sink that fails to start falls back to the silent clock, so finished still arrives.
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        sink_.reset();
        source_.reset();
        startSilentClock(0);
    }
}

void PcmPlayer::stop()
{
    playing_ = false;
    clockEnd_.stop();
    if (sink_) {
        sink_->disconnect(this);
        sink_->stop();
        sink_.reset();
    }
    source_.reset();
}

void PcmPlayer::seek(std::int64_t ms)
{
    if (!playing_)
        return;
    if (ms >= durationMs_) {
        finish();
        return;
    }
    ms = std::max<std::int64_t>(ms, 0);
    if (sink_) {
        const std::int64_t frameBytes = sink_->format().bytesPerFrame();
        // The offset is rounded down to a whole frame so reads stay aligned: 1234 ms at 32000
        // bytes/s with 2-byte frames gives byte 39488.
        source_->setOffset(ms * bytesPerSecond_ / 1000 / frameBytes * frameBytes);
        return;
    }
    startSilentClock(ms);
}

std::int64_t PcmPlayer::positionMs() const
{
    if (!playing_)
        return 0;
    if (sink_) {
        const qint64 buffered = sink_->bufferSize() - sink_->bytesFree();
        // Bytes in the sink's buffer have been read from the source but not yet heard, so they are
        // subtracted.
        const qint64 played = std::max<qint64>(source_->offset() - std::max<qint64>(buffered, 0), 0);
        return played * 1000 / bytesPerSecond_;
    }
    return std::min<std::int64_t>(clockBaseMs_ + clock_.elapsed(), durationMs_);
}

void PcmPlayer::startSilentClock(std::int64_t fromMs)
{
    clockBaseMs_ = fromMs;
    clock_.start();
    clockEnd_.start(int(std::max<std::int64_t>(durationMs_ - fromMs, 0)));
}

void PcmPlayer::onSinkStateChanged()
{
    if (!sink_)
        return;
    // Idle: the sink has taken the whole sound; it ends once the device's buffer has drained.
    // Stopped: the device failed (for example it went away).
    const QAudio::State state = sink_->state();
    if (state == QAudio::IdleState && source_->offset() >= source_->size()) {
        const qint64 buffered = std::max<qint64>(sink_->bufferSize() - sink_->bytesFree(), 0);
        // finish is delayed by the time the buffered bytes take to play: 6400 bytes at 32000
        // bytes/s is 200 ms.
        clockEnd_.start(int(buffered * 1000 / bytesPerSecond_));
    } else if (state == QAudio::StoppedState) {
        finish();
    }
}

void PcmPlayer::finish()
{
    if (!playing_)
        return;
    stop();
    emit finished();
}

} // namespace platform
