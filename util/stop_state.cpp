/*
 * Carries a stop request from one thread to a worker. The requester sets a flag, then wakes
 * listeners and sleepers; the worker finds its state through a thread-local pointer and leaves a
 * wait point by throwing. A thread with no state bound sleeps its full time.
 */
#include "util/stop_state.h"

#include <thread>
#include <utility>

namespace corvane::util {

namespace {
thread_local std::shared_ptr<StopState> t_stop_state;
}  // namespace

void StopState::RequestStop() {
    {
        // Taking the lock orders the flag with a sleeper's check, so no wake-up is lost.
        std::lock_guard lock(mutex_);
        requested_.store(true, std::memory_order_release);
        // The lock is held during these calls, so a listener must not add or remove listeners
        // itself.
        for (const std::function<void()>* onStop : listeners_) {
            (*onStop)();
        }
    }
    wake_.notify_all();
}

void StopState::AddStopListener(const std::function<void()>* onStop) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(onStop);
}

void StopState::RemoveStopListener(const std::function<void()>* onStop) {
    std::lock_guard lock(mutex_);
    std::erase(listeners_, onStop);
}

bool StopState::SleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so an earlier request returns true at once.
    return wake_.wait_for(lock, duration, [this] { return StopRequested(); });
}

void BindThreadStopState(std::shared_ptr<StopState> state) {
    t_stop_state = std::move(state);
}

StopState* ThreadStopState() noexcept {
    return t_stop_state.get();
}

bool ThreadStopRequested() noexcept {
    return t_stop_state && t_stop_state->StopRequested();
}

// Unbinding the state turns wait points into plain ones; the destructor binds it again, with any
// stop request still set.
StopExemption::StopExemption() noexcept : saved_(std::move(t_stop_state)) {
    t_stop_state.reset();
}

StopExemption::~StopExemption() {
    t_stop_state = std::move(saved_);
}

void ThrowIfStopRequested() {
    if (ThreadStopRequested()) {
        throw WorkerStopped{};
    }
}

void InterruptibleSleep(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) {
        ThrowIfStopRequested();
        return;
    }
    if (!t_stop_state) {
        std::this_thread::sleep_for(duration);
        return;
    }
    if (t_stop_state->SleepFor(duration)) {
        throw WorkerStopped{};
    }
}

}  // namespace corvane::util
