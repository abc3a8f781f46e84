/*
 * Records the kit's ready and lost reports in two process-wide lists, serves fixed pages and a
 * counted API, and starts a headless browser whose first session is found through the ready list.
 * The kit's callbacks append while a test waits on the same list, so a mutex and a condition
 * variable join the two sides. InitKitRecording has to run before StartHeadless, or the ready
 * report would not be recorded and the start would wait out its bound. The suite fixture keeps
 * that order and shares one site and browser among its tests.
 */
#include "tests/support/browser_test_support.h"

#include <atomic>
#include <thread>

#include "tests/support/eventually.h"

namespace corvane::browser::testing {

void Reports::Add(const Report& report) {
    {
        std::lock_guard lock(mutex_);
        reports_.push_back(report);
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once; all are
    // woken because their predicates may differ.
    added_.notify_all();
}

std::vector<Report> Reports::All() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

bool Reports::WaitFor(const std::function<bool(const Report&)>& match,
                      std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a report recorded before the call counts too.
    // `match` runs with mutex_ held: calling Add or All on the same list from it would deadlock.
    return added_.wait_for(lock, bound, [&] {
        for (const auto& report : reports_) {
            if (match(report)) {
                return true;
            }
        }
        return false;
    });
}

// The kit is never torn down and its threads may still deliver a report while the process
// exits (a lost report for the browser a last TearDown closed), so the lists they record
// into are never destroyed either.
Reports& ReadyReports() {
    static auto* reports = new Reports;
    return *reports;
}

Reports& LostReports() {
    static auto* reports = new Reports;
    return *reports;
}

void InitKitRecording() {
    form_global_init(
        "",
        [](SessionId session, BrowserId browser, std::int32_t mark) {
            ReadyReports().Add({session, browser, mark});
        },
        [](SessionId session, BrowserId browser, std::int32_t mark) {
            LostReports().Add({session, browser, mark});
        });
}

HeadlessBrowser StartHeadless(const std::vector<std::string>& extraSwitches) {
    HeadlessBrowser browser;
    browser.profile = std::make_unique<test_support::TempDir>("corvane-browser-profile");
    BrowserStartOptions options;
    options.profileFolder = browser.profile->Path().string();
    options.headless = true;
    options.extraSwitches = extraSwitches;
    browser.start = form_browser_start("", options);
    // A failed start leaves firstPage at 0 and the reason in start.error, which SetUp prints.
    if (!browser.start.Ok()) {
        return browser;
    }
    const auto id = browser.start.browser;
    ReadyReports().WaitFor([&](const Report& r) {
        return r.browser == id && r.mark == static_cast<int>(SessionMark::kFirstPage);
    });
    // WaitFor tells whether a report matched but not which one, so the list is read again for its
    // session. The list also holds reports of browsers started earlier, hence the test on the id.
    // After a timeout nothing matches and firstPage stays 0.
    for (const auto& report : ReadyReports().All()) {
        if (report.browser == id && report.mark == static_cast<int>(SessionMark::kFirstPage)) {
            browser.firstPage = report.session;
        }
    }
    return browser;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    return test_support::Eventually(condition, bound);
}

const char* TestSite::ApiBody() {
    return R"({"data":{"videoList":[{"title":"视频一","group_id":"7001","video_id":"v01"}]}})";
}

TestSite::TestSite() : apiHits_(std::make_shared<std::atomic<int>>(0)) {
    auto& routes = server_.Routes();
    test_support::ServeHtml(routes, "/plain",
                            "<!DOCTYPE html><html><head><title>Plain</title></head>"
                            "<body><p id=\"m\">plain page</p></body></html>");
    // The text is joined in the script, so "LATE-TEXT" is not in the page source and can be found
    // only once the timer has run.
    test_support::ServeHtml(
        routes, "/late",
        "<!DOCTYPE html><html><body><p>early</p><script>setTimeout(() => {"
        "const d = document.createElement('div'); d.id = 'late'; d.textContent = 'LATE-' + 'TEXT';"
        "document.body.appendChild(d);}, 400);</script></body></html>");
    // The third item's data-name parses to a'b"c, with both kinds of quote, so neither kind can
    // enclose it unescaped.
    test_support::ServeHtml(
        routes, "/dom",
        "<!DOCTYPE html><html><head><title>Dom</title></head><body><ul>"
        "<li class=\"item\">one</li><li class=\"item\">two <b>bold</b></li>"
        "<li class=\"item\" data-name=\"a'b&quot;c\">three</li></ul></body></html>");
    test_support::ServeHtml(
        routes, "/tall",
        "<!DOCTYPE html><html><body style=\"height:20000px;margin:0\">"
        "<div id=\"pos\" style=\"position:fixed;top:0\">0</div><script>"
        "addEventListener('scroll', () => { pos.textContent = String(Math.round(scrollY)); });"
        "</script></body></html>");
    test_support::ServeHtml(
        routes, "/opener",
        "<!DOCTYPE html><html><body><p>opener</p><script>window.open('/popup');</script>"
        "</body></html>");
    test_support::ServeHtml(
        routes, "/popup",
        "<!DOCTYPE html><html><head><title>Popup</title></head><body><p>popup page</p>"
        "<script>if (location.search === '?close=1') setTimeout(() => window.close(), 50);"
        "</script></body></html>");
    test_support::ServeHtml(
        routes, "/author",
        "<!DOCTYPE html><html><body><div id=\"out\">waiting</div><script>"
        "fetch('/api/videov2/author/new_video_list?to_user_id=1').then(r => r.text())"
        ".then(t => { out.textContent = t; }).catch(e => { out.textContent = 'failed'; });"
        "</script></body></html>");
    // The button covers x 10 to 110 and y 50 to 90, so a click at (60, 70) lands on it and takes
    // #n from 0 to 1.
    test_support::ServeHtml(
        routes, "/input",
        "<!DOCTYPE html><html><body style=\"margin:0\"><input id=\"box\" autofocus "
        "oninput=\"typed.textContent = this.value\"><span id=\"typed\"></span>"
        "<button id=\"btn\" style=\"position:absolute;left:10px;top:50px;width:100px;"
        "height:40px\" onclick=\"n.textContent = String(Number(n.textContent) + 1)\">go</button>"
        "<span id=\"n\">0</span></body></html>");
    test_support::ServeHtml(
        routes, "/dialogs",
        "<!DOCTYPE html><html><body><p id=\"d\">before</p><script>alert('hello');"
        "d.textContent = confirm('sure?') ? 'accepted' : 'refused';</script></body></html>");
    // Half of an emoji, as a title cut by a script leaves it.
    test_support::ServeHtml(routes, "/surrogate",
                            "<!DOCTYPE html><html><body><p id=\"s\"></p><script>"
                            "s.textContent = 'cut \\uD83D emoji';</script></body></html>");
    routes.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        response.set_content("<!DOCTYPE html><html><body><p id=\"m\">slow page</p></body></html>",
                             "text/html");
    });
    // The handler holds its own reference to the counter: apiHits_ is declared after server_ and
    // so destroyed first, while the server may still be answering. The counter is atomic because
    // handlers run on the server's threads.
    routes.Get("/api/videov2/author/new_video_list",
               [hits = apiHits_](const httplib::Request&, httplib::Response& response) {
                   ++*hits;
                   // Cacheable on purpose: interception must see it every time anyway.
                   response.set_header("Cache-Control", "max-age=3600");
                   response.set_content(ApiBody(), "application/json; charset=utf-8");
               });
}

int TestSite::ApiHits() const {
    return apiHits_->load();
}

void HeadlessBrowserSuite::SetUpTestSuite() {
    site_ = std::make_unique<TestSite>();
    siteStarted_ = site_->Start();
    InitKitRecording();
    browser_ = std::make_unique<HeadlessBrowser>(StartHeadless());
}

// Browsers are closed while their profile folder object and the site still exist; the site goes
// last.
void HeadlessBrowserSuite::TearDownTestSuite() {
    form_close_browsers();
    browser_.reset();
    site_.reset();
}

// A failed assertion here keeps the test body from running, so tests can use session_ unchecked.
// The page itself is shared, and a test finds it as the previous one left it.
void HeadlessBrowserSuite::SetUp() {
    ASSERT_TRUE(siteStarted_);
    ASSERT_TRUE(browser_->start.Ok()) << browser_->start.error;
    ASSERT_NE(browser_->firstPage, 0);
    session_ = browser_->firstPage;
}

}  // namespace corvane::browser::testing
