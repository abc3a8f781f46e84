/*
 * Exercises the browser kit on real browser processes: start, navigation, popups, closing, sudden
 * death, hanging and refused starts. The kit announces ready and lost pages through callbacks,
 * which InitKitRecording collects in ReadyReports and LostReports; tests wait there for a matching
 * report and then query the page by its session id. SetUp installs the recording callbacks and
 * TearDown closes the browsers. Tests of blocked calls run them on a second thread, make sure they
 * really wait, and then demand that they end long before their own time limit.
 */
#include "browser/browser_kit.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/browser_test_support.h"
#include "tests/support/local_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificate_authority.h"
#include "util/stop_state.h"

namespace corvane::browser {
namespace {

using namespace std::chrono_literals;
using testing::LostReports;
using testing::ReadyReports;
using testing::Report;
using testing::TestSite;

// Reports carry the mark as a plain integer, so the enum values are converted once for comparing.
constexpr int kFirstPage = static_cast<int>(SessionMark::kFirstPage);
constexpr int kNewPage = static_cast<int>(SessionMark::kNewPage);

// Every test here starts (and ends) browsers of its own.
class BrowserKitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site_ = std::make_unique<TestSite>();
        // The result is kept and asserted in SetUp, so a site that failed to start stops each test
        // before it launches a browser.
        siteStarted_ = site_->Start();
    }
    static void TearDownTestSuite() { site_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(siteStarted_);
        testing::InitKitRecording();
    }
    void TearDown() override { form_close_browsers(); }

    static inline std::unique_ptr<TestSite> site_;
    static inline bool siteStarted_ = false;
};

TEST_F(BrowserKitTest, StartOpensTheStartAddressAndReportsTheFirstPageReady) {
    test_support::TempDir profile("corvane-browser-profile");
    BrowserStartOptions options;
    // Neither of these two nested folders exists yet; the last check of the test expects them to
    // be there after the start.
    options.profileFolder = (profile.Path() / "huancun" / "vesko100").string();
    options.headless = true;
    const auto start = form_browser_start(site_->Url("/plain"), options);
    ASSERT_TRUE(start.Ok()) << start.error;

    Report ready;
    // The predicate picks the report by browser and mark, since the list may hold others, and
    // copies it out for the checks that follow.
    ASSERT_TRUE(ReadyReports().WaitFor([&](const Report& r) {
        if (r.browser == start.browser && r.mark == kFirstPage) {
            ready = r;
            return true;
        }
        return false;
    }));
    EXPECT_GT(ready.session, 0);
    EXPECT_EQ(form_get_active_session_id(start.browser), ready.session);
    // The address is loaded only once the page is watched, so it shows up loaded.
    EXPECT_TRUE(testing::Eventually(
        [&] { return form_get_page_url(ready.session) == site_->Url("/plain"); }));
    EXPECT_TRUE(form_page_wait_loaded(ready.session, "plain page", 15s));
    EXPECT_TRUE(std::filesystem::is_directory(options.profileFolder));
}

TEST_F(BrowserKitTest, APopupBecomesTheActivePageAndClosingItGivesTheOpenerBack) {
    auto browser = testing::StartHeadless();
    ASSERT_TRUE(browser.start.Ok()) << browser.start.error;
    const SessionId opener = browser.firstPage;
    ASSERT_NE(opener, 0);

    // This page opens the popup itself; the test only waits for the report that carries the
    // new-page mark.
    ASSERT_TRUE(form_forward_url(opener, site_->Url("/opener")));
    Report popupReady;
    ASSERT_TRUE(ReadyReports().WaitFor([&](const Report& r) {
        if (r.browser == browser.start.browser && r.mark == kNewPage) {
            popupReady = r;
            return true;
        }
        return false;
    }));
    const SessionId popup = popupReady.session;
    EXPECT_NE(popup, opener);
    EXPECT_EQ(form_get_active_session_id(browser.start.browser), popup);
    EXPECT_TRUE(form_page_wait_loaded(popup, "popup page", 15s));
    EXPECT_EQ(form_get_page_url(popup), site_->Url("/popup"));

    // Switches to the opener and back, so that the popup is the active page again when it closes
    // itself below.
    ASSERT_TRUE(form_active_page(opener));
    EXPECT_EQ(form_get_active_session_id(browser.start.browser), opener);
    ASSERT_TRUE(form_active_page(popup));
    EXPECT_EQ(form_get_active_session_id(browser.start.browser), popup);

    // The popup closes itself: the opener is the active page again and the popup's
    // session answers empty.
    ASSERT_TRUE(form_forward_url(popup, site_->Url("/popup?close=1")));
    EXPECT_TRUE(testing::Eventually(
        [&] { return form_get_active_session_id(browser.start.browser) == opener; }));
    // A closed page's session id gives an empty text instead of an error, while the opener can
    // still be read.
    EXPECT_EQ(form_get_html(popup), "");
    EXPECT_NE(form_get_html(opener).find("opener"), std::string::npos);
}

// A caller that closes the browser and then shows something of its own (a failed start's
// caption, say) must not have it overwritten by the closed browser's late loss report:
// closing returns once the loss has been reported, even by a slow handler.
TEST_F(BrowserKitTest, ClosingReturnsOnlyOnceTheLossWasReported) {
    // Atomic because the handler may run on a thread of the kit while the test reads the value. It
    // stays 0 until the loss has been reported.
    std::atomic<BrowserId> reportedLost{0};
    form_global_init(
        "",
        [](SessionId session, BrowserId browser, std::int32_t mark) {
            ReadyReports().Add({session, browser, mark});
        },
        [&reportedLost](SessionId, BrowserId browser, std::int32_t) {
            // The id is stored only after the pause, so a close that did not wait for the handler
            // would find 0 in the check below.
            std::this_thread::sleep_for(300ms);
            reportedLost = browser;
        });
    auto browser = testing::StartHeadless();
    ASSERT_TRUE(browser.start.Ok()) << browser.start.error;
    form_close_browsers();
    EXPECT_EQ(reportedLost.load(), browser.start.browser);
    // The handler above holds a reference to the local reportedLost, so it has to be replaced
    // before this test returns and TearDown closes browsers again.
    testing::InitKitRecording();
}

TEST_F(BrowserKitTest, HttpsPageLoadsWithTheTestAuthoritysKeyTrusted) {
    test_support::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Ok());
    test_support::LocalHttpServer server(authority);
    server.Routes().Get("/secure", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!DOCTYPE html><html><body>secure page</body></html>", "text/html");
    });
    ASSERT_TRUE(server.Start());

    // Only this test trusts the key, through the caller's extra switches.
    auto browser = testing::StartHeadless(
        {"--ignore-certificate-errors-spki-list=" + authority.ServerSpkiSha256Base64()});
    ASSERT_TRUE(browser.start.Ok()) << browser.start.error;
    ASSERT_TRUE(form_forward_url(browser.firstPage, server.BaseUrl() + "/secure"));
    EXPECT_TRUE(form_page_wait_loaded(browser.firstPage, "secure page", 15s));
    EXPECT_EQ(form_get_page_url(browser.firstPage), server.BaseUrl() + "/secure");

    // Closing takes the id of a page but ends the whole browser: the loss carries the
    // closed-by-program mark, and afterwards there is no active page.
    ASSERT_TRUE(form_close_browser(browser.firstPage));
    EXPECT_TRUE(LostReports().WaitFor([&](const Report& r) {
        return r.browser == browser.start.browser &&
               r.mark == static_cast<int>(SessionMark::kClosedByProgram);
    }));
    EXPECT_EQ(form_get_active_session_id(browser.start.browser), 0);
    EXPECT_EQ(form_get_html(browser.firstPage), "");
}

TEST_F(BrowserKitTest, AKilledBrowserIsReportedLostAndReleasesWaitingCalls) {
    auto browser = testing::StartHeadless();
    ASSERT_TRUE(browser.start.Ok()) << browser.start.error;
    const SessionId session = browser.firstPage;
    ASSERT_TRUE(form_forward_url(session, site_->Url("/plain")));
    ASSERT_TRUE(form_page_wait_loaded(session, "", 15s));

    // The text never appears on the page, so only the loss of the browser can end this wait early.
    auto waiting = std::async(std::launch::async, [session] {
        return form_page_wait_loaded(session, "NEVER-THERE", 120s);
    });
    // Must time out: it shows that the call is really blocked and has not simply failed before the
    // kill.
    ASSERT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    // The browser id is also its process id. SIGKILL cannot be caught, so the browser has no
    // chance to announce its end.
    ASSERT_EQ(::kill(browser.start.browser, SIGKILL), 0);

    // Far below the wait's own bound of two minutes.
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(LostReports().WaitFor([&](const Report& r) {
        return r.browser == browser.start.browser && r.session == session &&
               r.mark == static_cast<int>(SessionMark::kBrowserGone);
    }));
    // Later calls with the lost session must fail at once, giving 0, false or an empty text.
    EXPECT_EQ(form_get_active_session_id(browser.start.browser), 0);
    EXPECT_FALSE(form_forward_url(session, site_->Url("/plain")));
    EXPECT_EQ(form_get_page_url(session), "");
}

TEST_F(BrowserKitTest, ABrowserThatStopsReadingIsReportedLostAndReleasesEveryCaller) {
    KitTimeouts timeouts;
    // Only the write limit is lowered, to half a second, so the hang is noticed soon; the other
    // limits keep their defaults.
    timeouts.writeMs = 500;
    form_set_timeouts(timeouts);
    // Restores the defaults in a destructor because a failed ASSERT returns from the test early;
    // later tests would otherwise run with the short limit.
    struct RestoreTimeouts {
        ~RestoreTimeouts() { form_set_timeouts(KitTimeouts{}); }
    } restore;
    auto browser = testing::StartHeadless();
    ASSERT_TRUE(browser.start.Ok()) << browser.start.error;
    const SessionId session = browser.firstPage;
    ASSERT_TRUE(form_forward_url(session, site_->Url("/plain")));
    ASSERT_TRUE(form_page_wait_loaded(session, "", 15s));

    auto waiting = std::async(std::launch::async, [session] {
        return form_page_wait_loaded(session, "NEVER-THERE", 120s);
    });
    ASSERT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
    // Hung rather than dead: the browser reads nothing any more, its pipe stays open.
    ASSERT_EQ(::kill(browser.start.browser, SIGSTOP), 0);
    // More than the pipe holds, so its writer has to wait for the browser.
    const std::string expression = "'" + std::string(4 * 1024 * 1024, 'x') + "'.length";
    // Capturing the text by reference works because a future from std::async waits for its thread
    // when destroyed, and this one is destroyed before expression.
    auto evaluating = std::async(std::launch::async, [session, &expression] {
        return form_page_eval_text(session, expression);
    });

    // The blocked write gives up first and returns an empty text. The other call, which was only
    // waiting for page text, must be released as well, far below its 120 s.
    ASSERT_EQ(evaluating.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(evaluating.get(), "");
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(LostReports().WaitFor([&](const Report& r) {
        return r.browser == browser.start.browser && r.session == session &&
               r.mark == static_cast<int>(SessionMark::kBrowserGone);
    }));
    EXPECT_FALSE(form_forward_url(session, site_->Url("/plain")));
}

TEST_F(BrowserKitTest, AStopRequestEndsTheWaitOfAWorker) {
    auto browser = testing::StartHeadless();
    ASSERT_TRUE(browser.start.Ok()) << browser.start.error;
    const SessionId session = browser.firstPage;
    ASSERT_TRUE(form_forward_url(session, site_->Url("/plain")));
    ASSERT_TRUE(form_page_wait_loaded(session, "", 15s));

    // Shared ownership, with a copy in the lambda, keeps the state alive for both threads.
    auto stop = std::make_shared<util::StopState>();
    auto worker = std::async(std::launch::async, [session, stop] {
        // The stop state belongs to a thread, so it has to be bound inside the worker. A stop then
        // leaves the wait as a WorkerStopped exception; a normal return would give false and fail
        // the test.
        util::BindThreadStopState(stop);
        try {
            form_page_wait_loaded(session, "NEVER-THERE", 120s);
        } catch (const util::WorkerStopped&) {
            return true;
        }
        return false;
    });
    ASSERT_EQ(worker.wait_for(300ms), std::future_status::timeout);
    stop->RequestStop();
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    // The browser itself is untouched.
    EXPECT_NE(form_get_html(session).find("plain page"), std::string::npos);
}

TEST_F(BrowserKitTest, StartsThatCannotWorkFailAtOnceWithAReason) {
    test_support::TempDir profile("corvane-browser-profile");
    BrowserStartOptions options;
    options.profileFolder = profile.Path().string();
    options.headless = true;

    // The call returns false for a path that does not exist, yet the path is remembered: the start
    // that follows names it in its error.
    EXPECT_FALSE(form_global_init("/nonexistent/chromium", {}, {}));
    auto start = form_browser_start("", options);
    EXPECT_FALSE(start.Ok());
    EXPECT_NE(start.error.find("/nonexistent/chromium"), std::string::npos) << start.error;

    // Puts the usable browser and the recording callbacks back; otherwise the next start would
    // fail for the missing program instead of the missing display.
    testing::InitKitRecording();
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A window can only be refused where neither display variable is set, so on a desktop this
    // part is skipped.
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
        options.headless = false;
        start = form_browser_start("", options);
        EXPECT_FALSE(start.Ok());
        EXPECT_NE(start.error.find("no display"), std::string::npos) << start.error;
    }
    // With no browser running, the every-page handler has nothing to attach to.
    EXPECT_FALSE(form_reg_intercept_request(0, [](SessionId, const std::string&) {}));
    // An empty handler is accepted even without a browser, unlike the real one above.
    EXPECT_TRUE(form_reg_intercept_request(0, {}));
}

}  // namespace
}  // namespace corvane::browser
