#include "form/worker.h"

#include <cstdio>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace corvane::form {

namespace {

// Empty: the program's own way, a detached std::thread.
struct ThreadStarterHook {
    std::mutex mutex;
    ThreadStarter starter;
};

ThreadStarterHook& Hook() {
    static ThreadStarterHook hook;
    return hook;
}

ThreadStarter CurrentThreadStarter() {
    ThreadStarterHook& hook = Hook();
    std::lock_guard lock(hook.mutex);
    return hook.starter;
}

WorkerStart NotStarted(const char* reason) noexcept {
    WorkerStart start;
    try {
        start.failure = reason;
    } catch (...) {
        // Not even the reason fits in memory: the empty worker alone says that none started.
    }
    return start;
}

}  // namespace

WorkerStart StartWorker(WorkerRoutine routine, std::uint32_t argument) noexcept {
    try {
        auto worker = std::make_shared<Worker>();
        std::function<void()> body = [worker, routine = std::move(routine), argument] {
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
        };
        if (ThreadStarter starter = CurrentThreadStarter()) {
            starter(std::move(body));
        } else {
            std::thread(std::move(body)).detach();
        }
        return {std::move(worker), {}};
    } catch (const std::system_error& error) {
        // The system refuses another thread (EAGAIN: too many, or no resources for one).
        // Said in the words of the program's messages; anything else in the system's own.
        if (error.code() == std::errc::resource_unavailable_try_again) {
            return NotStarted("线程过多或系统资源不足");
        }
        return NotStarted(error.what());
    } catch (const std::bad_alloc&) {
        return NotStarted("内存不足");
    } catch (const std::exception& error) {
        return NotStarted(error.what());
    } catch (...) {
        return NotStarted("未知错误");
    }
}

std::string WorkerStartFailureText(std::string_view failure) {
    return "无法创建线程（" + std::string(failure) + "）";
}

bool StopWorker(const WorkerHandle& worker) {
    if (!worker || !worker->Running()) {
        return false;
    }
    worker->stop_->RequestStop();
    return true;
}

ScopedThreadStarter::ScopedThreadStarter(ThreadStarter starter) {
    ThreadStarterHook& hook = Hook();
    std::lock_guard lock(hook.mutex);
    previous_ = std::exchange(hook.starter, std::move(starter));
}

ScopedThreadStarter::~ScopedThreadStarter() {
    ThreadStarterHook& hook = Hook();
    std::lock_guard lock(hook.mutex);
    hook.starter = std::move(previous_);
}

}  // namespace corvane::form
