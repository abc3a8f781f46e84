#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::tasks {

// When a failed row is tried again without anybody at the menu. A row that failed for a
// reason that may pass (a dropped network, the site answering errors for a while, a full
// disk) is taken again by its running scheduler after the first delay, failing again after
// the next, and so on; once the delays are spent, or when its reason cannot pass, it waits
// for 重试失败任务 or the next 加载本地任务. A program left running for days then gets a
// night's passing faults back by itself, and a video that can never come costs at most a
// few tries.
class AutomaticRetries {
public:
    using Clock = std::chrono::steady_clock;

    // 2, 10 and 30 minutes: past a short outage, a long one, and most of an evening.
    static std::vector<Clock::duration> DefaultDelays();

    explicit AutomaticRetries(std::vector<Clock::duration> delays = DefaultDelays())
        : delays_(std::move(delays)) {}

    // A download of `articleId` failed; with `mayPass` false its reason will not change.
    void Failed(const std::string& articleId, bool mayPass);
    // True when the failed row of `articleId` is due to be tried again now.
    bool Due(const std::string& articleId) const;
    // The due retry starts; its number, 1 for the first.
    int Begin(const std::string& articleId);
    // Saved, or retried by the user: its count starts afresh.
    void Forget(const std::string& articleId);

private:
    struct Entry {
        int begun = 0;  // retries started so far
        bool waiting = false;
        Clock::time_point dueAt{};
    };

    const std::vector<Clock::duration> delays_;
    mutable std::mutex mutex_;
    // Only videos that failed and were not saved since: bounded by the failures of a run.
    std::map<std::string, Entry> entries_;
};

}  // namespace corvane::tasks
