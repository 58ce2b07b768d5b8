#pragma once

#include "platform/speech/speech_audio.h"
#include "platform/speech/speech_queue.h"
#include "platform/speech/voice_token.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace platform {

// Flags of SpVoice::speak.
enum SpeakFlags : int {
    SpeakAsync = 1,            // return at once (speaking is always asynchronous here)
    SpeakPurgeBeforeSpeak = 2, // drop what is queued or being spoken first
};

// A text-to-speech voice over espeak-ng: chooses one of its voices and a rate, speaks texts
// asynchronously one after another to the default sound output, and reports the mouth shape of
// every phoneme on the owner's thread while it is heard. Without an output device the speech
// runs silently in real time, so the notifications still come.
class SpVoice : public QObject {
    Q_OBJECT
public:
    // Throws PlatformError when espeak-ng or its data is missing.
    explicit SpVoice(QObject* parent = nullptr);

    // All voices: the English ones first (British English at the head), then French, Bulgarian
    // and the rest in the library's order.
    QList<VoiceToken> getVoices() const;

    // Chooses the voice for the next utterances. Throws PlatformError for a token that is not
    // one of getVoices().
    void setVoice(const VoiceToken& token);

    // The chosen voice; none until setVoice.
    std::optional<VoiceToken> voice() const { return voice_; }

    // Speaking rate −10…10: 0 is the voice's normal speed, +10 about three times faster and −10
    // about three times slower; it applies from the next utterance. Throws PlatformError outside
    // that range.
    void setRate(int rate);
    int rate() const { return rate_; }

    // Queues `text` and returns its stream number at once (`flags`: SpeakFlags). Throws
    // PlatformError when no voice is chosen.
    int speak(const QString& text, int flags = SpeakAsync);

    // Skips `count` items of `type` in what is being spoken; type "Sentence" is the only one, and
    // a count past the last sentence stops the current utterance. Returns how many were skipped.
    // Throws PlatformError for any other type.
    int skip(const QString& type, int count);

    // True while something is queued or being spoken.
    bool isSpeaking() const;

    // Synthesises `text` with the chosen voice and rate into a buffer, on the calling thread,
    // without playing it. Throws PlatformError when no voice is chosen.
    SpeechAudio synthesize(const QString& text) const;

signals:
    void startStream(int stream);
    void endStream(int stream);
    // A phoneme is being heard: its mouth shape `currentViseme` (0…21), lasting `durationMs`,
    // followed by `nextViseme`; `positionMs` is its place in the stream.
    void viseme(int stream, qint64 positionMs, int durationMs, int nextViseme, int currentViseme);

private:
    QList<VoiceToken> tokens_;
    std::optional<VoiceToken> voice_;
    int rate_ = 0;
    SpeechQueue queue_;
};

// How espeak-ng realises a rate of −10…10: its speed in words per minute, and the factor by
// which the result is lengthened afterwards where the library goes no slower.
struct EspeakSpeed {
    int wordsPerMinute;
    double stretch;
};
EspeakSpeed espeakSpeedForRate(int rate);

} // namespace platform
