#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace corvane::util {

// A wake-up that is never lost: every Notify bumps a count, and a waiter compares the count
// with the one it saw before it last looked for work. A worker waiting here ends its wait
// at once when it is asked to stop, as at any other wait point.
class WakeSignal {
public:
    using Clock = std::chrono::steady_clock;

    void Notify();
    std::uint64_t Count() const;

    // Waits until the count differs from `seen` or `deadline` has come; true when woken.
    // On a worker whose stop was requested it throws WorkerStopped.
    bool WaitUntil(std::uint64_t seen, Clock::time_point deadline);

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t count_ = 0;
};

}  // namespace corvane::util
