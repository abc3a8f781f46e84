#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::app {

// Where a summary goes: the tray's balloon in the window, a recorder in tests.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual void Notify(std::string_view title, std::string_view body) = 0;
};

// What happened since the last summary.
struct DigestCounts {
    int queued = 0;          // videos added to the download list
    int finished = 0;        // downloads that ended "完成"
    int failed = 0;          // downloads that ended "失败"
    std::string siteChange;  // the latest "网站可能已改版" warning, empty when none

    bool operator==(const DigestCounts&) const = default;
};

// The summary's text, one line per kind of event that happened.
std::string DigestText(const DigestCounts& counts);

// Gathers what the jobs report and hands on at most one summary a minute: a monitor that
// queues a video every few seconds, or a download list failing row after row, would
// otherwise cover the desktop with balloons. Events come from any thread; Deliver is
// called by whoever shows the summaries, on its own thread, and the notifier runs there.
class NotificationDigest {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::minutes kInterval{1};
    // Failures alone are worth a summary only as a burst: this many within kInterval.
    // A single failed download is in the list, and in the next summary that goes out.
    static constexpr int kFailureBurst = 3;

    explicit NotificationDigest(DesktopNotifier& notifier,
                                Clock clock = &std::chrono::steady_clock::now);

    void VideosQueued(int count);
    void DownloadFinished();
    void DownloadFailed();
    void SiteChanged(std::string text);

    // Hands on what gathered since the last summary, unless that went out less than
    // kInterval ago or nothing worth a summary happened since; true when it did.
    bool Deliver();

private:
    bool WorthSaying() const;

    DesktopNotifier& notifier_;
    Clock clock_;
    mutable std::mutex mutex_;
    DigestCounts pending_;
    std::deque<std::chrono::steady_clock::time_point> recentFailures_;
    bool failureBurst_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastSummary_;
};

}  // namespace corvane::app
