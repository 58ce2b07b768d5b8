#pragma once

#include "platform/audio/pcm_player.h"
#include "platform/speech/speech_audio.h"
#include "platform/speech/synthesis_worker.h"

#include <QAudioDevice>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <optional>

namespace platform {

// Speaks utterances one after another. Each is synthesised on a worker thread and played on the
// thread that owns the queue, where all signals arrive; mouth shapes are signalled as playback
// reaches them. Every utterance gets a stream number (1, 2, …); each one that starts playing
// signals its start and, exactly once, its end.
class SpeechQueue : public QObject {
    Q_OBJECT
public:
    explicit SpeechQueue(QObject* parent = nullptr);
    ~SpeechQueue() override;

    // Queues an utterance made by `synthesis` (run on the worker) to be played on `device` (null:
    // silently, in real time). Returns its stream number at once.
    int enqueue(SynthesisWorker::Job synthesis, const QAudioDevice& device);

    // Drops every queued utterance and ends the one playing.
    void purge();

    // Moves playback of the current utterance `count` sentences on (back when negative). Going
    // past the last sentence ends the utterance. Returns how many sentences were skipped; 0 when
    // nothing is playing.
    int skipSentences(int count);

    // True from an enqueue until the last queued utterance has ended.
    bool isSpeaking() const;

signals:
    void streamStarted(int stream);
    void viseme(int stream, qint64 positionMs, int durationMs, int nextViseme, int currentViseme);
    void streamEnded(int stream);

private:
    struct Pending {
        QAudioDevice device;
        std::optional<SpeechAudio> audio; // set when its synthesis is done
    };

    void onSynthesised(int stream, unsigned generation, SpeechAudio audio);
    void startNext();
    void emitDueVisemes(std::int64_t upToMs);
    void onPlaybackFinished();
    void endCurrent();

    PcmPlayer player_;
    QTimer visemeClock_;
    int nextStream_ = 1;
    unsigned generation_ = 0;
    std::map<int, Pending> pending_; // by stream number, in order
    int currentStream_ = 0;
    SpeechAudio current_;
    size_t nextViseme_ = 0;
    SynthesisWorker worker_; // last: joined first on destruction, while the rest still exists
};

} // namespace platform
