#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::browser::detail {

// A fixed set of threads of the kit that run posted jobs, in order of posting (or of
// their due time). The kit runs everything that may wait or that is user code here,
// never on a pipe's reader thread.
class TaskQueue {
public:
    explicit TaskQueue(std::size_t threads);
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void Post(std::function<void()> job);
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> job);
    // On a queue of one thread: waits up to `bound` until every job posted before this
    // call has run. False when the bound passed, or at once when called from the queue's
    // own thread (it would wait for itself).
    bool AwaitPosted(std::chrono::milliseconds bound);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<std::function<void()>> ready_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> delayed_;
    std::vector<std::thread> threads_;
};

}  // namespace corvane::browser::detail
