#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane::util {

// Thrown at a wait point of a worker whose stop was requested. Only the worker
// trampoline catches it: every frame in between unwinds through RAII, so no lock
// is left held and no file the program writes is left half-written.
struct WorkerStopped {};

// The stop request of one worker thread. Shared between the thread that asks for the
// stop and the worker, which looks at it at every wait point.
class StopState {
public:
    void RequestStop();
    bool StopRequested() const noexcept { return requested_.load(std::memory_order_acquire); }

    // Sleeps for `duration` or until a stop is requested, whichever comes first.
    // Returns true when the sleep ended because of a stop request.
    bool SleepFor(std::chrono::milliseconds duration);

    // While added, a stop request also runs `*onStop` (under this state's lock, so removal
    // waits for a call in progress): a worker that waits on a condition of its own is
    // woken as promptly as one that sleeps here.
    void AddStopListener(const std::function<void()>* onStop);
    void RemoveStopListener(const std::function<void()>* onStop);

private:
    std::atomic<bool> requested_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<const std::function<void()>*> listeners_;
};

// Binds `state` to the calling thread; worker trampolines do this first thing.
void BindThreadStopState(std::shared_ptr<StopState> state);

// The stop state of the worker running on this thread, or nullptr on a thread that
// is not a worker (the window's thread, library threads).
StopState* ThreadStopState() noexcept;

// True when the calling thread is a worker whose stop was requested.
bool ThreadStopRequested() noexcept;

// While it lives, the calling worker's wait points act as on a thread that is not a
// worker: they neither throw nor end early, only by their own bounds. For the clean-up a
// stopped worker still owes others as it unwinds (a destructor must not throw).
class StopExemption {
public:
    StopExemption() noexcept;
    ~StopExemption();
    StopExemption(const StopExemption&) = delete;
    StopExemption& operator=(const StopExemption&) = delete;

private:
    std::shared_ptr<StopState> saved_;
};

// A wait point: throws WorkerStopped when the calling worker was asked to stop.
void ThrowIfStopRequested();

// A wait point that sleeps: on a worker the sleep ends at once on a stop request and
// throws WorkerStopped; on any other thread it is a plain sleep.
void InterruptibleSleep(std::chrono::milliseconds duration);

}  // namespace corvane::util
