#pragma once

#include <chrono>
#include <thread>

namespace engine {

// How often a failing attempt (taking a byte lock, reconnecting a file) is made and how long to
// sleep between two attempts. The defaults are those of the file's lock bytes: about 90 seconds.
struct RetryPolicy {
    int attempts = 4500;
    std::chrono::milliseconds pause{20};
};

// Calls `attempt` up to `policy.attempts` times and returns true at its first success; sleeps
// `policy.pause` between two failed calls (not after the last one).
template <class Attempt>
bool retry(const RetryPolicy& policy, Attempt&& attempt)
{
    for (int i = 0; i < policy.attempts; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(policy.pause);
        if (attempt())
            return true;
    }
    return false;
}

} // namespace engine
