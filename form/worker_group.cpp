#include "form/worker_group.h"

#include <algorithm>
#include <new>
#include <thread>

namespace corvane::form {

WorkerGroup::~WorkerGroup() {
    StopAll();
}

WorkerStart WorkerGroup::Start(WorkerRoutine routine, std::uint32_t argument) {
    std::lock_guard lock(mutex_);
    std::erase_if(workers_, [](const WorkerHandle& kept) { return !kept->Running(); });
    // Room first: a worker that started must not go unkept for want of memory.
    try {
        workers_.reserve(workers_.size() + 1);
    } catch (const std::bad_alloc&) {
        return {nullptr, "内存不足"};
    }
    WorkerStart start = StartWorker(std::move(routine), argument);
    if (start.Started()) {
        workers_.push_back(start.worker);
    }
    return start;
}

void WorkerGroup::StopAll() {
    std::lock_guard lock(mutex_);
    for (const WorkerHandle& worker : workers_) {
        StopWorker(worker);
    }
}

bool WorkerGroup::AnyRunning() const {
    return CountRunning() > 0;
}

std::size_t WorkerGroup::StopAndWait(std::chrono::steady_clock::time_point deadline) {
    StopAll();
    // A worker says it ended with a flag only; a stopped one ends within a wait point's
    // reaction time, so a short poll costs nothing that matters here.
    constexpr auto kPoll = std::chrono::milliseconds(5);
    for (;;) {
        const std::size_t running = CountRunning();
        if (running == 0 || std::chrono::steady_clock::now() >= deadline) {
            return running;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

std::size_t WorkerGroup::CountRunning() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(workers_.begin(), workers_.end(),
                      [](const WorkerHandle& worker) { return worker->Running(); }));
}

}  // namespace corvane::form
