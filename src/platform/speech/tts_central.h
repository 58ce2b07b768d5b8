#pragma once

#include "platform/speech/speech_audio.h"
#include "platform/speech/speech_queue.h"

#include <QAudioDevice>
#include <QObject>
#include <QString>

namespace platform {

// A selected second-generation voice (one of flite's): takes control tags that set its speed and
// speaks texts asynchronously, one after another, to its audio destination.
class TtsCentral : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlowest = 56;
    static constexpr int kNormal = 156;
    static constexpr int kFastest = 256;

    // Speaks with flite voice number `fliteVoice` to `destination` (null: silently).
    TtsCentral(size_t fliteVoice, QAudioDevice destination, QObject* parent = nullptr);

    // Applies control tags: "\Spd=N\" sets the speed for the following texts (56…256, 156 is
    // normal; values outside are brought to the nearest end). Other well-formed tags are ignored.
    // Throws PlatformError for malformed tag text or a speed that is not a number.
    void inject(const QString& tags);

    int speed() const { return speed_; }

    // Queues `text` to be spoken at the current speed and returns at once.
    void textData(const QString& text);

    // Synthesises `text` at the current speed into a buffer, on the calling thread.
    SpeechAudio synthesize(const QString& text) const;

    bool isSpeaking() const { return queue_.isSpeaking(); }

signals:
    void startStream(int stream);
    void endStream(int stream);

private:
    size_t voice_;
    QAudioDevice destination_;
    int speed_ = kNormal;
    SpeechQueue queue_;
};

} // namespace platform
