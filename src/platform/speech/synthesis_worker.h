#pragma once

#include "platform/speech/speech_audio.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// One background thread that runs synthesis jobs in the order given. A job gets a flag that
// turns true when it is cancelled; its result goes to the job's `done` callback, called on the
// worker thread (the caller posts it where it needs it). Destruction cancels every job and
// joins the thread.
class SynthesisWorker {
public:
    using Job = std::function<SpeechAudio(const std::atomic<bool>& cancelled)>;
    using Done = std::function<void(SpeechAudio audio)>;

    SynthesisWorker();
    ~SynthesisWorker();
    SynthesisWorker(const SynthesisWorker&) = delete;
    SynthesisWorker& operator=(const SynthesisWorker&) = delete;

    // Queues `job`; `done` gets its result, also when the job threw (then an empty result).
    void post(Job job, Done done);

    // Drops every queued job and tells the running one to stop. Their `done` callbacks are
    // still called (cancelled jobs deliver what they made).
    void cancelAll();

private:
    void run();

    struct Entry {
        Job job;
        Done done;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    std::atomic<bool> cancelRunning_{false};
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace platform
