#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/automatic_retries.h"
#include "tasks/download_outputs.h"
#include "util/wake_signal.h"

namespace corvane::tasks {

// What both schedulers and every download worker share: RunningDownloads, the video ids
// whose files in bin/ are being written right now, which the cache cleanup spares, and
// when a video that another process is downloading, or whose download failed, is to be tried
// again.
//
// RunningDownloads counts slots: a scheduler takes one as it claims a row, below the limit
// in one atomic step, and the row's worker gives it back once the row reads its final word.
// The count is never reset or recounted, so it cannot drift while workers end in the middle
// of a pass, and two schedulers sharing it never hold more slots together than the limit.
class DownloadActivity {
public:
    using Clock = std::chrono::steady_clock;

    explicit DownloadActivity(
        Clock::duration retryDelay = std::chrono::seconds(30),
        std::vector<Clock::duration> automaticRetryDelays = AutomaticRetries::DefaultDelays())
        : retryDelay_(retryDelay), retries_(std::move(automaticRetryDelays)) {}

    // RunningDownloads.
    int Running() const { return running_.load(); }
    // Takes a slot when fewer than `limit` are held; false when none is free.
    bool TakeSlot(long long limit) {
        int held = running_.load();
        while (held < limit) {
            if (running_.compare_exchange_weak(held, held + 1)) {
                return true;
            }
        }
        return false;
    }
    // Gives a slot back and wakes every scheduler: a waiting row can start now.
    void FreeSlot() {
        --running_;
        WakeSchedulers();
    }
    // Rows became waiting (a retry): every scheduler passes over its list now.
    void WakeSchedulers() {
        std::lock_guard lock(mutex_);
        for (util::WakeSignal* scheduler : schedulers_) {
            scheduler->Notify();
        }
    }
    // A scheduler's wake-up, notified whenever a slot is freed, for as long as it is added.
    void AddScheduler(util::WakeSignal* wake) {
        std::lock_guard lock(mutex_);
        schedulers_.push_back(wake);
    }
    void RemoveScheduler(util::WakeSignal* wake) {
        std::lock_guard lock(mutex_);
        std::erase(schedulers_, wake);
    }

    // Set once the program shuts down: a downloader whose worker stops from then on ends
    // with it instead of running on, its part file kept for the next start to resume.
    void EndDownloadsWithWorkers() { downloadsEndWithWorkers_.store(true); }
    const std::atomic<bool>& DownloadsEndWithWorkers() const { return downloadsEndWithWorkers_; }

    // Marks a video's bin/ files as in use for the lifetime of the returned token.
    class InUse {
    public:
        InUse(DownloadActivity& activity, std::string articleId)
            : activity_(activity), videoId_(std::move(articleId)) {
            std::lock_guard lock(activity_.mutex_);
            activity_.inUse_.insert(videoId_);
        }
        ~InUse() {
            std::lock_guard lock(activity_.mutex_);
            activity_.inUse_.erase(activity_.inUse_.find(videoId_));
        }
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;

    private:
        DownloadActivity& activity_;
        std::string videoId_;
    };

    // Marks a video's bin/ files as in use only when no other download holds them, as one
    // step: two rows of the same video must not write the same files at once. `Held()`
    // tells whether this claim got them; only a held claim lets them go again.
    class Claim {
    public:
        Claim(DownloadActivity& activity, std::string articleId)
            : activity_(activity), videoId_(std::move(articleId)) {
            std::lock_guard lock(activity_.mutex_);
            held_ = !activity_.inUse_.contains(videoId_);
            if (held_) {
                activity_.inUse_.insert(videoId_);
            }
        }
        ~Claim() {
            if (held_) {
                std::lock_guard lock(activity_.mutex_);
                activity_.inUse_.erase(activity_.inUse_.find(videoId_));
            }
        }
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        bool Held() const { return held_; }

    private:
        DownloadActivity& activity_;
        std::string videoId_;
        bool held_ = false;
    };

    // True when `fileName` (a name in bin/) belongs to a download in progress: one of the
    // outputs of its video (OutputsOf) or any file starting with one (".part" files).
    bool IsInUse(std::string_view fileName) const {
        std::lock_guard lock(mutex_);
        for (const std::string& articleId : inUse_) {
            for (const std::string& output : OutputsOf(articleId)) {
                if (fileName.starts_with(output)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Another process downloads `articleId` (a downloader that outlived an earlier run of the
    // program): its row waits a while before it is tried again.
    void PutOffRetry(const std::string& articleId) {
        std::lock_guard lock(mutex_);
        retryAt_[articleId] = Clock::now() + retryDelay_;
    }
    // True when `articleId` is not put off, or its wait is over.
    bool RetryDue(const std::string& articleId) const {
        std::lock_guard lock(mutex_);
        const auto found = retryAt_.find(articleId);
        return found == retryAt_.end() || Clock::now() >= found->second;
    }

    // When failed rows are tried again by themselves.
    AutomaticRetries& Retries() { return retries_; }

    // Where the video of `articleId` was saved this run, for 打开所在文件夹.
    void RememberSaved(const std::string& articleId, std::filesystem::path file) {
        std::lock_guard lock(mutex_);
        saved_[articleId] = std::move(file);
    }
    std::optional<std::filesystem::path> SavedFile(const std::string& articleId) const {
        std::lock_guard lock(mutex_);
        const auto found = saved_.find(articleId);
        if (found == saved_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

private:
    std::atomic<int> running_{0};
    std::atomic<bool> downloadsEndWithWorkers_{false};
    mutable std::mutex mutex_;
    std::vector<util::WakeSignal*> schedulers_;
    std::multiset<std::string> inUse_;
    const Clock::duration retryDelay_;
    std::map<std::string, Clock::time_point> retryAt_;
    AutomaticRetries retries_;
    std::map<std::string, std::filesystem::path> saved_;
};

}  // namespace corvane::tasks
