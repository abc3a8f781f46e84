#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace corvane::tasks {

// What both schedulers and every download worker share: RunningDownloads, the video ids
// whose files in bin/ are being written right now, which the cache cleanup spares, and
// when a video that another process is downloading is to be tried again.
class DownloadActivity {
public:
    using Clock = std::chrono::steady_clock;

    explicit DownloadActivity(Clock::duration retryDelay = std::chrono::seconds(30))
        : retryDelay_(retryDelay) {}

    // RunningDownloads: approximate by design; a scheduler pass resets and recounts it.
    std::atomic<int> running{0};

    // Marks a video's bin/ files as in use for the lifetime of the returned token.
    class InUse {
    public:
        InUse(DownloadActivity& activity, std::string videoId)
            : activity_(activity), videoId_(std::move(videoId)) {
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
        Claim(DownloadActivity& activity, std::string videoId)
            : activity_(activity), videoId_(std::move(videoId)) {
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

    // True when `fileName` (a name in bin/) belongs to a download in progress: the
    // downloader's output videoId + ".mp4" or any file starting with it (".part" files).
    bool IsInUse(std::string_view fileName) const {
        std::lock_guard lock(mutex_);
        for (const std::string& videoId : inUse_) {
            std::string output = videoId + ".mp4";
            if (fileName.substr(0, output.size()) == output) {
                return true;
            }
        }
        return false;
    }

    // Another process downloads `videoId` (a downloader that outlived an earlier run of the
    // program): its row waits a while before it is tried again.
    void PutOffRetry(const std::string& videoId) {
        std::lock_guard lock(mutex_);
        retryAt_[videoId] = Clock::now() + retryDelay_;
    }
    // True when `videoId` is not put off, or its wait is over.
    bool RetryDue(const std::string& videoId) const {
        std::lock_guard lock(mutex_);
        const auto found = retryAt_.find(videoId);
        return found == retryAt_.end() || Clock::now() >= found->second;
    }

private:
    mutable std::mutex mutex_;
    std::multiset<std::string> inUse_;
    const Clock::duration retryDelay_;
    std::map<std::string, Clock::time_point> retryAt_;
};

}  // namespace corvane::tasks
