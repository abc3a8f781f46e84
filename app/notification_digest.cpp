/*
 * Counts events under a mutex and turns them into one text when Deliver finds a summary due. Until
 * then the counts stay in pending_, so an event that came too early, or a lone failure, goes out
 * with a later summary.
 */
#include "app/notification_digest.h"

#include <utility>

namespace corvane::app {

namespace {
constexpr std::string_view kTitle = "Corvane";
}  // namespace

std::string DigestText(const DigestCounts& counts) {
    std::string text;
    const auto line = [&text](std::string piece) {
        if (!text.empty()) {
            text += '\n';
        }
        text += piece;
    };
    if (counts.queued > 0) {
        line("新加入下载队列 " + std::to_string(counts.queued) + " 个视频");
    }
    if (counts.finished > 0) {
        line("下载完成 " + std::to_string(counts.finished) + " 个");
    }
    if (counts.failed > 0) {
        line("下载失败 " + std::to_string(counts.failed) + " 个");
    }
    if (!counts.siteChange.empty()) {
        line(counts.siteChange);
    }
    return text;
}

NotificationDigest::NotificationDigest(DesktopNotifier& notifier, Clock clock)
    : notifier_(notifier), clock_(std::move(clock)) {}

void NotificationDigest::VideosQueued(int count) {
    std::lock_guard lock(mutex_);
    pending_.queued += count;
}

void NotificationDigest::DownloadFinished() {
    std::lock_guard lock(mutex_);
    ++pending_.finished;
}

void NotificationDigest::DownloadFailed() {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    ++pending_.failed;
    recentFailures_.push_back(now);
    // Needs no check for empty: the entry just added has age zero and stops the loop. Failures at
    // 0, 30 and 59 seconds make a burst; at 0, 30 and 60 the first is dropped and two remain.
    while (now - recentFailures_.front() >= kInterval) {
        recentFailures_.pop_front();
    }
    if (static_cast<int>(recentFailures_.size()) >= kFailureBurst) {
        failureBurst_ = true;
    }
}

void NotificationDigest::SiteChanged(std::string text) {
    std::lock_guard lock(mutex_);
    pending_.siteChange = std::move(text);
}

// The caller must hold mutex_.
bool NotificationDigest::WorthSaying() const {
    return pending_.queued > 0 || pending_.finished > 0 || !pending_.siteChange.empty() ||
           failureBurst_;
}

bool NotificationDigest::Deliver() {
    const auto now = clock_();
    DigestCounts summary;
    {
        std::lock_guard lock(mutex_);
        // lastSummary_ is empty until the first summary, which therefore never waits.
        if (!WorthSaying() || (lastSummary_ && now - *lastSummary_ < kInterval)) {
            return false;
        }
        summary = std::exchange(pending_, {});
        recentFailures_.clear();
        failureBurst_ = false;
        lastSummary_ = now;
    }
    // Called after the lock is released, so a slow notifier does not hold up the threads that
    // report events.
    notifier_.Notify(kTitle, DigestText(summary));
    return true;
}

}  // namespace corvane::app
