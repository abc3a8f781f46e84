#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "util/stop_state.h"

namespace corvane::form {

using WorkerRoutine = std::function<void(std::uint32_t argument)>;

// One worker thread. Workers are never joined: they end by themselves, when asked at
// their next wait point, or with the process.
class Worker {
public:
    bool Running() const noexcept { return running_.load(std::memory_order_acquire); }
    bool StopRequested() const noexcept { return stop_->StopRequested(); }

private:
    friend std::shared_ptr<Worker> StartWorker(WorkerRoutine routine, std::uint32_t argument);
    friend bool StopWorker(const std::shared_ptr<Worker>& worker);

    std::shared_ptr<util::StopState> stop_ = std::make_shared<util::StopState>();
    std::atomic<bool> running_{true};
};

using WorkerHandle = std::shared_ptr<Worker>;

// Runs `routine(argument)` on a new thread at once.
WorkerHandle StartWorker(WorkerRoutine routine, std::uint32_t argument = 0);

// Asks the worker to stop and returns at once; it stops at its next wait point
// (PumpedDelay, an HTTP transfer, a browser call, a wait for a process) by unwinding, so
// no lock is left held. True when the worker was still running.
bool StopWorker(const WorkerHandle& worker);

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
