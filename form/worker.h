#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "util/stop_state.h"

namespace corvane::form {

using WorkerRoutine = std::function<void(std::uint32_t argument)>;

class Worker;
using WorkerHandle = std::shared_ptr<Worker>;

// What StartWorker gives back: the running worker, or why no thread could be made for it
// (the system refuses another thread, or there is no memory for one). A caller that
// started nothing gives back what it took for the worker and says why.
struct [[nodiscard]] WorkerStart {
    WorkerHandle worker;  // empty when the start failed
    std::string failure;  // why, when it failed
    bool Started() const noexcept { return worker != nullptr; }
};

// One worker thread. Workers are never joined: they end by themselves, when asked at
// their next wait point, or with the process.
class Worker {
public:
    bool Running() const noexcept { return running_.load(std::memory_order_acquire); }
    bool StopRequested() const noexcept { return stop_->StopRequested(); }

private:
    friend WorkerStart StartWorker(WorkerRoutine routine, std::uint32_t argument) noexcept;
    friend bool StopWorker(const WorkerHandle& worker);

    std::shared_ptr<util::StopState> stop_ = std::make_shared<util::StopState>();
    std::atomic<bool> running_{true};
};

// Runs `routine(argument)` on a new thread at once. Never throws: when no thread can be
// made, nothing runs and the result says why.
WorkerStart StartWorker(WorkerRoutine routine, std::uint32_t argument = 0) noexcept;

// The line the program logs when a worker could not be started.
std::string WorkerStartFailureText(std::string_view failure);

// Asks the worker to stop and returns at once; it stops at its next wait point
// (PumpedDelay, an HTTP transfer, a browser call, a wait for a process) by unwinding, so
// no lock is left held. True when the worker was still running.
bool StopWorker(const WorkerHandle& worker);

// Makes a worker's thread: runs `body` on a new detached thread, or throws as the
// constructor of std::thread does (std::system_error) when no thread can be made.
using ThreadStarter = std::function<void(std::function<void()> body)>;

// While it lives, StartWorker makes its threads with `starter`, so that a test can make a
// start fail; the way before comes back when it goes. Process-wide: for tests only.
class ScopedThreadStarter {
public:
    explicit ScopedThreadStarter(ThreadStarter starter);
    ~ScopedThreadStarter();
    ScopedThreadStarter(const ScopedThreadStarter&) = delete;
    ScopedThreadStarter& operator=(const ScopedThreadStarter&) = delete;

private:
    ThreadStarter previous_;
};

// The handle of the last worker a Start button started.
class WorkerSlot {
public:
    void Set(WorkerHandle worker) {
        std::lock_guard lock(mutex_);
        worker_ = std::move(worker);
    }
    WorkerHandle Get() const {
        std::lock_guard lock(mutex_);
        return worker_;
    }
    bool Running() const {
        auto worker = Get();
        return worker && worker->Running();
    }

private:
    mutable std::mutex mutex_;
    WorkerHandle worker_;
};

}  // namespace corvane::form
