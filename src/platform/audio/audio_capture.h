#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class QAudioSource;
class QIODevice;

namespace platform {

class StreamResampler;

// Records from an input device and hands the sound on as 16 kHz mono 16-bit pieces, with the
// level of each piece, on the owner's thread.
class AudioCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;

    explicit AudioCapture(QObject* parent = nullptr);
    ~AudioCapture() override;

    // Starts recording from `device` (stopping an earlier recording). Returns false, recording
    // nothing, when the device is null or cannot be opened.
    bool start(const QAudioDevice& device);

    void stop();

    bool isActive() const { return source_ != nullptr; }

signals:
    void audio(const std::vector<std::int16_t>& samples);
    // Root-mean-square level of the last piece, 0…1.
    void level(double rms);

private:
    void onReadyRead();

    std::unique_ptr<QAudioSource> source_;
    QIODevice* input_ = nullptr;
    QAudioFormat format_;
    std::unique_ptr<StreamResampler> resampler_;
};

} // namespace platform
