/*
 * Plays utterances in stream-number order. enqueue reserves a number and a pending slot, the
 * worker synthesises, and onSynthesised fills the slot on the owner's thread through a queued
 * call. startNext plays only the lowest-numbered pending stream and only once its audio is ready,
 * so a later utterance that finishes synthesis first still waits its turn. While one plays, a
 * timer emits each mouth shape the player has reached; endCurrent stops everything and emits
 * streamEnded. purge increments generation_ so that results of jobs posted before it are discarded
 * when they arrive.
 */
#include "platform/speech/speech_queue.h"

#include <algorithm>

namespace platform {

namespace {
// Timer period; a mouth shape is signalled at most about this late after playback reaches it.
constexpr int kVisemeTickMs = 10;
}

SpeechQueue::SpeechQueue(QObject* parent) : QObject(parent)
{
    visemeClock_.setInterval(kVisemeTickMs);
    connect(&visemeClock_, &QTimer::timeout, this, [this] { emitDueVisemes(player_.positionMs()); });
    connect(&player_, &PcmPlayer::finished, this, &SpeechQueue::onPlaybackFinished);
}

SpeechQueue::~SpeechQueue()
{
    worker_.cancelAll();
}

int SpeechQueue::enqueue(SynthesisWorker::Job synthesis, const QAudioDevice& device)
{
    const int stream = nextStream_++;
    // The slot is made at once so the map's order follows stream numbers even before any synthesis
    // finishes.
    pending_[stream].device = device;
    const unsigned generation = generation_;
    worker_.post(std::move(synthesis), [this, stream, generation](SpeechAudio audio) {
        // Runs on the worker; the queue joins the worker before it goes, so `this` is alive.
        QMetaObject::invokeMethod(
            this, [this, stream, generation, a = std::move(audio)]() mutable {
                onSynthesised(stream, generation, std::move(a));
            },
            Qt::QueuedConnection);
    });
    return stream;
}

void SpeechQueue::onSynthesised(int stream, unsigned generation, SpeechAudio audio)
{
    // cancelAll still delivers results of cancelled jobs, so ones from before a purge do arrive
    // and are discarded here.
    if (generation != generation_)
        return;
    const auto it = pending_.find(stream);
    if (it == pending_.end())
        return;
    it->second.audio = std::move(audio);
    // When something is playing, onPlaybackFinished starts this utterance later.
    if (currentStream_ == 0)
        startNext();
}

void SpeechQueue::startNext()
{
    // Loops because an empty utterance ends at once and the next ready one can start; it stops at
    // the first pending stream that is not yet synthesised.
    while (currentStream_ == 0 && !pending_.empty() && pending_.begin()->second.audio) {
        const auto it = pending_.begin();
        currentStream_ = it->first;
        current_ = std::move(*it->second.audio);
        const QAudioDevice device = it->second.device;
        // The device is copied out before erasing, since `it` is invalid afterwards.
        pending_.erase(it);
        nextViseme_ = 0;
        emit streamStarted(currentStream_);
        // An utterance with no samples, such as the empty result of a cancelled or failed
        // synthesis, is started and ended at once without the player.
        if (current_.pcm.samples.empty()) {
            endCurrent();
            continue;
        }
        player_.start(current_.pcm, device);
        visemeClock_.start();
        // Mouth shapes at position 0 are emitted now rather than on the first tick.
        emitDueVisemes(0);
    }
}

void SpeechQueue::emitDueVisemes(std::int64_t upToMs)
{
    while (currentStream_ != 0 && nextViseme_ < current_.visemes.size()
           && current_.visemes[nextViseme_].positionMs <= upToMs) {
        const VisemeEvent& v = current_.visemes[nextViseme_++];
        emit viseme(currentStream_, v.positionMs, v.durationMs, v.nextViseme, v.viseme);
    }
}

void SpeechQueue::onPlaybackFinished()
{
    // Flushes mouth shapes the last tick had not yet reached, so each is signalled before the end.
    emitDueVisemes(current_.pcm.durationMs());
    endCurrent();
    startNext();
}

void SpeechQueue::endCurrent()
{
    // The guard keeps streamEnded to one per stream when purge or a skip finds nothing playing.
    if (currentStream_ == 0)
        return;
    visemeClock_.stop();
    player_.stop();
    const int stream = currentStream_;
    // currentStream_ is cleared before the signal so that handlers run during the emit already see
    // nothing playing.
    currentStream_ = 0;
    current_ = {};
    emit streamEnded(stream);
}

void SpeechQueue::purge()
{
    // Results still under way are then recognised as stale in onSynthesised.
    ++generation_;
    pending_.clear();
    worker_.cancelAll();
    endCurrent();
}

int SpeechQueue::skipSentences(int count)
{
    if (currentStream_ == 0 || count == 0)
        return 0;
    const auto& starts = current_.sentenceStartsMs;
    const std::int64_t position = player_.positionMs();
    const auto at = std::upper_bound(starts.begin(), starts.end(), position);
    // Index of the last sentence start at or before the playback position. With starts {0, 2000,
    // 5000} at 3100 ms it is 1; count 1 seeks to 5000 and returns 1, count 2 ends the utterance
    // and returns 2, count −5 clamps to sentence 0 and returns −1.
    const int currentIndex = int(std::max<std::ptrdiff_t>(at - starts.begin() - 1, 0));
    const int sentences = int(starts.size());
    // Computed in long long so that a very large count cannot overflow.
    const long long target = (long long)currentIndex + count;
    if (target >= sentences) {
        endCurrent();
        startNext();
        return sentences - currentIndex;
    }
    const int clamped = int(std::max<long long>(target, 0));
    const std::int64_t to = starts[size_t(clamped)];
    // Mouth shapes continue from the new place.
    nextViseme_ = size_t(std::lower_bound(current_.visemes.begin(), current_.visemes.end(), to,
                                          [](const VisemeEvent& v, std::int64_t ms) { return v.positionMs < ms; })
                         - current_.visemes.begin());
    player_.seek(to);
    return clamped - currentIndex;
}

bool SpeechQueue::isSpeaking() const
{
    // Pending streams count too, including those still being synthesised.
    return currentStream_ != 0 || !pending_.empty();
}

} // namespace platform
