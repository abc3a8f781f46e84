#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "form/worker.h"

namespace corvane::form {

// The workers one owner started and must see ended before its state goes: a stopped
// worker runs on to its next wait point, while a newer one may already have started.
// Ended workers are forgotten at the next start.
class WorkerGroup {
public:
    WorkerGroup() = default;
    // Asks the workers still running to stop and returns at once: an owner whose state
    // they use waits for them first, with StopAndWait, in its own destructor.
    ~WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Starts `routine(argument)` on a new worker of the group, as StartWorker does.
    WorkerStart Start(WorkerRoutine routine, std::uint32_t argument = 0);

    // Asks every worker of the group to stop; returns at once.
    void StopAll();
    bool AnyRunning() const;
    // Asks every worker to stop and waits until they have ended, or until `deadline`.
    // Returns how many still run, so that the owner can say what it leaves behind.
    std::size_t StopAndWait(std::chrono::steady_clock::time_point deadline);

private:
    std::size_t CountRunning() const;

    mutable std::mutex mutex_;
    std::vector<WorkerHandle> workers_;
};

}  // namespace corvane::form
