#include "form/worker.h"

#include <cstdio>
#include <exception>
#include <thread>

namespace corvane::form {

WorkerHandle StartWorker(WorkerRoutine routine, std::uint32_t argument) {
    auto worker = std::make_shared<Worker>();
    std::thread([worker, routine = std::move(routine), argument] {
        util::BindThreadStopState(worker->stop_);
        try {
            routine(argument);
        } catch (const util::WorkerStopped&) {
            // The requested stop: every frame has unwound, nothing more to do.
        } catch (const std::exception& error) {
            // A worker's failure must not take the process and the user's queue with it.
            std::fprintf(stderr, "corvane: a worker ended on an error: %s\n", error.what());
        } catch (...) {
            std::fputs("corvane: a worker ended on an unknown error\n", stderr);
        }
        worker->running_.store(false, std::memory_order_release);
        util::BindThreadStopState(nullptr);
    }).detach();
    return worker;
}

bool StopWorker(const WorkerHandle& worker) {
    if (!worker || !worker->Running()) {
        return false;
    }
    worker->stop_->RequestStop();
    return true;
}

}  // namespace corvane::form
