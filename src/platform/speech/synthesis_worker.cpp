/*
 * One thread takes entries from queue_ under mutex_ and runs them outside the lock, so post and
 * cancelAll never wait for a synthesis. cancelRunning_ is atomic because the running job reads it
 * while other threads set it; run clears it as each entry is taken.
 */
#include "platform/speech/synthesis_worker.h"

namespace platform {

SynthesisWorker::SynthesisWorker() : thread_([this] { run(); }) {}

SynthesisWorker::~SynthesisWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued entries are dropped here without their done callbacks, unlike in cancelAll.
        queue_.clear();
        cancelRunning_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SynthesisWorker::post(Job job, Done done)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(job), std::move(done)});
    }
    wake_.notify_all();
}

void SynthesisWorker::cancelAll()
{
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
        cancelRunning_ = true;
    }
    // Dropped callbacks run outside the lock, on the caller's thread, each with an empty result.
    for (Entry& e : dropped)
        e.done({});
}

void SynthesisWorker::run()
{
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // stopping_ is checked first, so shutdown never starts another job even when some are
            // queued.
            if (stopping_)
                return;
            entry = std::move(queue_.front());
            queue_.pop_front();
            // Cleared here, under the lock, so that a cancelAll made before this job was taken
            // does not cancel it.
            cancelRunning_ = false;
        }
        SpeechAudio audio;
        try {
            audio = entry.job(cancelRunning_);
        } catch (...) {
            audio = {};
        }
        entry.done(std::move(audio));
    }
}

} // namespace platform
