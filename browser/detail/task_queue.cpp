/*
 * Runs posted jobs on the queue's own threads, with one mutex guarding the ready list, the delayed
 * jobs and the stop flag. Each thread loops in Run: it moves delayed jobs that have come due
 * behind the ready ones, takes the front job and runs it with the mutex released. Destruction lets
 * running jobs finish, but jobs still waiting are dropped.
 */
#include "browser/detail/task_queue.h"

#include <algorithm>
#include <future>
#include <memory>
#include <utility>

namespace corvane::browser::detail {

TaskQueue::TaskQueue(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Run(); });
    }
}

TaskQueue::~TaskQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void TaskQueue::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void TaskQueue::PostAfter(std::chrono::milliseconds delay, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        delayed_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    }
    // Every thread re-checks the earliest due time.
    wake_.notify_all();
}

bool TaskQueue::AwaitPosted(std::chrono::milliseconds bound) {
    const auto self = std::this_thread::get_id();
    if (std::any_of(threads_.begin(), threads_.end(),
                    [self](const std::thread& thread) { return thread.get_id() == self; })) {
        return false;
    }
    // Shared with the posted job, because that job may run after this call has timed out and
    // returned.
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> marker = reached->get_future();
    Post([reached] { reached->set_value(); });
    return marker.wait_for(bound) == std::future_status::ready;
}

void TaskQueue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Due jobs join the back: with three jobs ready, one that has just come due runs fourth.
        // Equal due times keep their posting order.
        while (!delayed_.empty() && delayed_.begin()->first <= now) {
            ready_.push_back(std::move(delayed_.begin()->second));
            delayed_.erase(delayed_.begin());
        }
        if (ready_.empty()) {
            if (delayed_.empty()) {
                wake_.wait(lock);
            } else {
                wake_.wait_until(lock, delayed_.begin()->first);
            }
            continue;
        }
        auto job = std::move(ready_.front());
        ready_.pop_front();
        // Released so that the job itself can post more jobs and other threads can take theirs.
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job is kit code or a caller's handler; whatever it throws must not end
            // the thread that every later job of the kit depends on.
        }
        lock.lock();
    }
}

}  // namespace corvane::browser::detail
