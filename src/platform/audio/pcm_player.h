#pragma once

#include "platform/audio/pcm.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>

class QAudioSink;

namespace platform {

class PcmSource;

// Plays one piece of sound on an output device. Without a device, or when the device cannot be
// started, it runs a silent clock of the same length instead, so that the position advances and
// the end is reported just as with sound. One piece at a time; starting another stops the first.
class PcmPlayer : public QObject {
    Q_OBJECT
public:
    explicit PcmPlayer(QObject* parent = nullptr);
    ~PcmPlayer() override;

    // Starts playing `pcm` from its beginning on `device` (a null device plays silently). The
    // sound is converted when the device does not take its rate or format.
    void start(const Pcm& pcm, const QAudioDevice& device);

    // Stops playing; `finished` is not emitted.
    void stop();

    // Continues playback from `ms` into the sound; at or past its end, playback finishes.
    void seek(std::int64_t ms);

    bool isPlaying() const { return playing_; }

    // How far playback has got, in ms from the start of the sound, allowing for what the device
    // still holds in its buffer.
    std::int64_t positionMs() const;

signals:
    // Playback reached the end of the sound.
    void finished();

private:
    void startSilentClock(std::int64_t fromMs);
    void onSinkStateChanged();
    void finish();

    std::int64_t durationMs_ = 0;
    bool playing_ = false;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<PcmSource> source_;
    std::int64_t bytesPerSecond_ = 0;
    QElapsedTimer clock_;
    std::int64_t clockBaseMs_ = 0;
    QTimer clockEnd_;
};

} // namespace platform
