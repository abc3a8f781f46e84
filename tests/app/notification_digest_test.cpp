/*
 * Drives the digest with a clock the tests move by hand and a notifier that keeps what it is
 * given. Events are counted through the digest's calls, and Deliver then decides from the clock
 * whether a summary goes out, so what counts is the order of events, Advance and Deliver. No test
 * sleeps.
 */
#include "app/notification_digest.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::app {
namespace {

using namespace std::chrono_literals;

struct RecordingNotifier final : DesktopNotifier {
    // Copies both views, so the texts can be read after the call that passed them has returned.
    void Notify(std::string_view title, std::string_view body) override {
        titles.emplace_back(title);
        bodies.emplace_back(body);
    }
    std::vector<std::string> titles;
    std::vector<std::string> bodies;
};

class NotificationDigestTest : public ::testing::Test {
protected:
    void Advance(std::chrono::steady_clock::duration by) { now_ += by; }

    RecordingNotifier notifier_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(100)};
    // Declared last because it is built from the two members above; the lambda reads now_ at each
    // call, so an Advance takes effect without telling the digest.
    NotificationDigest digest_{notifier_, [this] { return now_; }};
};

TEST(DigestText, SaysEachKindThatHappenedOnALineOfItsOwn) {
    EXPECT_EQ(
        DigestText({.queued = 4, .finished = 2, .failed = 1, .siteChange = "网站可能已改版：x"}),
        "新加入下载队列 4 个视频\n下载完成 2 个\n下载失败 1 个\n网站可能已改版：x");
    // Counts left at zero and an empty site change give no line at all, not a blank one.
    DigestCounts finishedOnly;
    finishedOnly.finished = 1;
    EXPECT_EQ(DigestText(finishedOnly), "下载完成 1 个");
}

TEST_F(NotificationDigestTest, EventsWithinAMinuteMakeOneSummaryAndLaterOnesTheNext) {
    EXPECT_FALSE(digest_.Deliver());  // nothing happened yet

    digest_.VideosQueued(1);
    ASSERT_TRUE(digest_.Deliver());  // the first says at once
    EXPECT_EQ(notifier_.bodies.back(), "新加入下载队列 1 个视频");
    EXPECT_EQ(notifier_.titles.back(), "Corvane");

    Advance(10s);
    digest_.VideosQueued(2);
    digest_.DownloadFinished();
    Advance(20s);
    digest_.VideosQueued(3);
    digest_.DownloadFinished();
    digest_.DownloadFailed();
    EXPECT_FALSE(digest_.Deliver());
    Advance(29s);
    EXPECT_FALSE(digest_.Deliver());  // 59 s after the first
    EXPECT_EQ(notifier_.bodies.size(), 1U);

    // Now 60 s after the first summary: queued 2 + 3 = 5, finished 1 + 1 = 2, failed 1.
    Advance(1s);
    ASSERT_TRUE(digest_.Deliver());
    EXPECT_EQ(notifier_.bodies.back(), "新加入下载队列 5 个视频\n下载完成 2 个\n下载失败 1 个");
    EXPECT_FALSE(digest_.Deliver());  // all of it was said

    // Quiet for a while: the next event is said at once again.
    Advance(5min);
    digest_.SiteChanged("网站可能已改版：作者主页读不到视频");
    ASSERT_TRUE(digest_.Deliver());
    EXPECT_EQ(notifier_.bodies.back(), "网站可能已改版：作者主页读不到视频");
    EXPECT_EQ(notifier_.bodies.size(), 3U);
}

TEST_F(NotificationDigestTest, FailuresAloneAreSaidOnlyAsABurst) {
    // Failures far apart are no burst: they wait for a summary that goes out anyway.
    for (int i = 0; i < 4; ++i) {
        digest_.DownloadFailed();
        EXPECT_FALSE(digest_.Deliver());
        Advance(40s);
    }
    // The failures came at 0, 40, 80 and 120 s, so no minute held more than two of them.
    digest_.DownloadFinished();
    ASSERT_TRUE(digest_.Deliver());
    EXPECT_EQ(notifier_.bodies.back(), "下载完成 1 个\n下载失败 4 个");

    Advance(2min);
    digest_.DownloadFailed();
    Advance(30s);
    digest_.DownloadFailed();
    EXPECT_FALSE(digest_.Deliver());
    // The failures of this burst lie 0, 30 and 59 s after its first.
    Advance(29s);
    digest_.DownloadFailed();  // the third within a minute
    ASSERT_TRUE(digest_.Deliver());
    EXPECT_EQ(notifier_.bodies.back(), "下载失败 3 个");
}

}  // namespace
}  // namespace corvane::app
