#include "collect/video_page_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/session_test_support.h"

namespace corvane::collect {
namespace {

using namespace std::chrono_literals;
using session::testing::Eventually;
using session::testing::SecureTestSite;

constexpr const char* kVideoId = "v0d00fg10000abc";
constexpr int kPagesPerBrowser = 3;

void AddVideoPages(SecureTestSite& site) {
    site.Html("/", "<!DOCTYPE html><html><body>home</body></html>");
    site.Html("/video/7001",
              "<!DOCTYPE html><html><body><p>video</p><script>window.__data = "
              "{\"group_id\":\"7001\",\"video_id\":\"v0d00fg10000abc\",\"title\":\"t\"};"
              "</script></body></html>");
    // The id shows only a moment after the page loaded, as the site's scripts render it.
    site.Html("/video/late",
              "<!DOCTYPE html><html><body><p>video</p><script>setTimeout(() => { "
              "const p = document.createElement('p'); p.textContent = '\"video_' + "
              "'id\":\"v0d00late\"'; document.body.append(p); }, 300);</script></body></html>");
    site.Html("/video/none",
              "<!DOCTYPE html><html><body><p>no id here, only \"group_id\":\"7002\"</p>"
              "</body></html>");
    site.Routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/elsewhere");
    });
    site.Html("/elsewhere",
              "<!DOCTYPE html><html><body><p>\"video_id\":\"not-the-page-asked-for\"</p>"
              "</body></html>");
}

session::SessionTimings ShortSessionTimings() {
    session::SessionTimings timings;
    timings.pagesPerBrowser = kPagesPerBrowser;
    timings.restartCloseWait = 0ms;
    timings.restartStartWait = 0ms;
    return timings;
}

VideoPageTimings ShortReaderTimings() {
    VideoPageTimings timings;  // the number of reads stays the program's
    timings.addressRetry = 100ms;
    timings.addressRetryLimit = 20;
    timings.readPause = 100ms;
    return timings;
}

// One headless browser for the suite, started the way a user starts it.
class VideoPageReaderTest : public session::testing::BrowserSessionSuite {
protected:
    static void SetUpTestSuite() {
        SetUpSiteAndContext(AddVideoPages, "corvane-video-page");
        Form().SetChecked("选择框_输出日志", true);
        SetUpSession(ShortSessionTimings());
        Form().SetChecked("选择框_无界面", true);
        Form().Click("按钮3");
        started_ = Eventually([] {
            return !session_->Starting() && session_->CurrentSession() != 0 &&
                   session_->WaitLoaded("", 1s);
        });
    }

    void SetUp() override {
        ASSERT_TRUE(siteStarted_);
        ASSERT_TRUE(started_) << Form().Text("标签_浏览器提示");
    }

    static form::FormModel& Form() { return context_->Form(); }
    static std::string Log() { return Form().Text("编辑框_日志"); }

    static inline bool started_ = false;
};

TEST_F(VideoPageReaderTest, FindsTheIdOrGivesUpEmpty) {
    VideoPageReader reader(*context_, *session_, ShortReaderTimings());
    struct Case {
        const char* path;
        std::string id;
        std::string logged;
    };
    const Case cases[] = {
        {"video/7001", kVideoId, ""},
        {"video/late", "v0d00late", ""},  // read again until it shows
        {"video/none", "", ""},           // after every read of the page
        // A page that never arrives at the address asked for: bounded, then empty, even
        // though the page it went to holds an id.
        {"moved", "", "打开视频页超时：" + site_->Url("/moved")},
    };
    for (const Case& c : cases) {
        if (session_->PagesSinceStart() >= kPagesPerBrowser) {
            reader.ReadMediaIdFromPage("video/7001");  // the restart, out of the way
        }
        Form().SetText("编辑框_日志", "");
        const int pagesBefore = session_->PagesSinceStart();
        EXPECT_EQ(reader.ReadMediaIdFromPage(c.path), c.id) << c.path;
        EXPECT_EQ(session_->PagesSinceStart(), pagesBefore + 1) << c.path;
        if (!c.logged.empty()) {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << c.path;
        }
    }
}

TEST_F(VideoPageReaderTest, AReadPastTheLimitOpensItsPageInTheRestartedBrowser) {
    VideoPageReader reader(*context_, *session_, ShortReaderTimings());
    while (session_->PagesSinceStart() < kPagesPerBrowser) {
        ASSERT_EQ(reader.ReadMediaIdFromPage("video/7001"), kVideoId);
    }
    const browser::BrowserId before = session_->Browser();

    // The restart comes before the page, so the page is the one the new browser shows.
    EXPECT_EQ(reader.ReadMediaIdFromPage("video/7001"), kVideoId);
    EXPECT_NE(session_->Browser(), before);
    EXPECT_EQ(session_->PagesSinceStart(), 0);
    EXPECT_EQ(session_->PageAddress(), site_->Url("/video/7001"));
}

}  // namespace
}  // namespace corvane::collect
