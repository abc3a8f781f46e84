/*
 * Lets threads wait for a counted event without missing one: a waiter passes the count it last
 * saw, so a notification sent before the wait begins ends it at once.
 */
#include "util/wake_signal.h"

#include <functional>

#include "util/stop_state.h"

namespace corvane::util {

void WakeSignal::Notify() {
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    wake_.notify_all();
}

std::uint64_t WakeSignal::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool WakeSignal::WaitUntil(std::uint64_t seen, Clock::time_point deadline) {
    StopState* stop = ThreadStopState();
    // Taking the lock before notifying orders the stop flag with the waiter's check.
    const std::function<void()> onStop = [this] {
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    };
    // Declared after the function it points to, so it is destroyed first and the listener is
    // removed while that function still exists.
    struct Listening {
        StopState* stop;
        const std::function<void()>* onStop;
        ~Listening() {
            if (stop != nullptr) {
                stop->RemoveStopListener(onStop);
            }
        }
    } listening{stop, &onStop};
    if (stop != nullptr) {
        stop->AddStopListener(&onStop);
    }
    bool woken = false;
    {
        // Not held while listeners are added or removed: a stop takes the state's lock first and
        // this one second, and the reverse order could deadlock.
        std::unique_lock lock(mutex_);
        woken = wake_.wait_until(lock, deadline, [&] {
            return count_ != seen || (stop != nullptr && stop->StopRequested());
        });
        woken = woken && count_ != seen;
    }
    ThrowIfStopRequested();
    return woken;
}

}  // namespace corvane::util
