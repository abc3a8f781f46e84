/*
 * Drives BrowserSession with a real browser and a local test site, mostly through clicks on the
 * form controls that run its commands. The fixture's tests share one context, site and session, so
 * a test meets the browser and page count its predecessor left, and the set-up starts a browser
 * when none is active. Captions, frames and page changes arrive in their own time, so checks poll
 * with Eventually where a single look could come too early. The tests without the fixture build
 * their own context, and the last two replace how threads are started to reach failures that need
 * no browser.
 */
#include "session/browser_session.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "session/session_captions.h"
#include "tests/support/session_test_support.h"

namespace corvane::session {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;
using testing::SecureTestSite;

// The captions carry ids that differ from run to run, so tests match these fixed openings and
// check the ids separately.
constexpr const char* kLabel = "标签_浏览器提示";
constexpr const char* kReady = "浏览器已就绪，会话id：";
constexpr const char* kLost = "浏览器断开，会话id：";
constexpr int kPagesPerBrowser = 4;

// A text shorter than the prefix needs no check of its own: compare cuts the range to what is
// there, and the lengths then differ.
bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The size check has to come first. The subtraction is unsigned and would wrap for a shorter text,
// and compare throws when its start lies past the end.
bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A limit of four pages is quick to reach, and the zero waits keep the restart test from pausing
// around the close and the new start.
SessionTimings ShortTimings() {
    SessionTimings timings;
    timings.pagesPerBrowser = kPagesPerBrowser;
    timings.restartCloseWait = 0ms;
    timings.restartStartWait = 0ms;
    return timings;
}

void AddPages(SecureTestSite& site, std::shared_ptr<std::atomic<int>> counterLoads) {
    site.Html("/", "<!DOCTYPE html><html><body>home</body></html>");
    site.Html("/plain",
              "<!DOCTYPE html><html><head><title>Plain</title></head>"
              "<body><p id=\"m\">plain page</p></body></html>");
    site.Html("/dom",
              "<!DOCTYPE html><html><head><title>Dom</title></head><body><ul>"
              "<li class=\"item\">one</li><li class=\"item\">two <b>bold</b></li>"
              "<li class=\"item\">three</li></ul></body></html>");
    // The page writes its own scroll offset into #pos, so a test can read the scroll position as
    // element text.
    site.Html("/tall",
              "<!DOCTYPE html><html><body style=\"height:20000px;margin:0\">"
              "<div id=\"pos\" style=\"position:fixed;top:0\">0</div><script>"
              "addEventListener('scroll', () => { pos.textContent = String(Math.round(scrollY)); "
              "});</script></body></html>");
    // Each load is answered with the next number, so a real reload can be told from a page that
    // merely stayed. The handler holds its own share of the counter, which is atomic because
    // requests are served on other threads than the test's.
    site.Routes().Get("/counter",
                      [counterLoads](const httplib::Request&, httplib::Response& response) {
                          const int load = ++*counterLoads;
                          response.set_content("<!DOCTYPE html><html><body><p id=\"c\">load " +
                                                   std::to_string(load) + "</p></body></html>",
                                               "text/html");
                      });
    site.Html("/opener",
              "<!DOCTYPE html><html><body><p>opener</p><script>window.open('/popup');"
              "</script></body></html>");
    // The button covers x from 0 to 200 and y from 0 to 100, so the click at (50, 40) in the
    // embedding test lands on it.
    site.Html("/popup",
              "<!DOCTYPE html><html><body style=\"margin:0\"><button id=\"b\" "
              "style=\"position:absolute;left:0;top:0;width:200px;height:100px\" "
              "onclick=\"state.textContent = 'clicked'\">press</button>"
              "<p id=\"state\" style=\"position:absolute;top:150px\">waiting</p></body></html>");
}

// One program context and one session for the whole suite; every test starts from a
// running headless browser (the set-up starts one when a test left none).
class BrowserSessionTest : public testing::BrowserSessionSuite {
protected:
    // The counter must exist before the site is set up, because AddPages copies its pointer into
    // the route.
    static void SetUpTestSuite() {
        counterLoads_ = std::make_shared<std::atomic<int>>(0);
        SetUpSiteAndContext([](SecureTestSite& site) { AddPages(site, counterLoads_); },
                            "corvane-session");
        context_->Form().SetChecked("选择框_输出日志", true);
        SetUpSession(ShortTimings());
        session_->StartSessionPoller();
    }

    // The form is shared by the suite, so options that an earlier test changed are set back first.
    // An id of 0 means that no browser is active, as after a test that killed it. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(siteStarted_);
        Form().SetChecked("选择框_无界面", true);
        Form().SetChecked("选择框_嵌入软件", false);
        if (browser::form_get_active_session_id(session_->Browser()) == 0) {
            ASSERT_TRUE(StartWithButton());
        }
    }

    static form::FormModel& Form() { return context_->Form(); }
    static std::string Label() { return Form().Text(kLabel); }
    static std::string Log() { return Form().Text("编辑框_日志"); }

    // Clicks 按钮3 as a user does and waits for the ready caption of the new browser.
    static bool StartWithButton() {
        // Taken before the click: an id that is 0 or unchanged afterwards means that no new
        // browser came up.
        const browser::BrowserId before = session_->Browser();
        Form().Click("按钮3");
        // Starting() turns false after a failed start too, so this wait alone does not prove
        // success.
        if (!Eventually([] { return !session_->Starting(); }, 60s)) {
            return false;
        }
        const browser::BrowserId started = session_->Browser();
        if (started == 0 || started == before) {
            return false;
        }
        // The caption may follow the end of the start, hence the second wait. The blanks on both
        // sides of the process id belong to the search: without them, 123 would also be found in
        // 1234.
        return Eventually([&] {
            const std::string label = Label();
            return StartsWith(label, kReady) &&
                   label.find("  进程id：" + std::to_string(started) + "  ") != std::string::npos;
        });
    }

    // Navigates the current page and waits until it shows `text`.
    static bool Open(const std::string& path, std::string_view text) {
        // Navigating alone is not enough: waiting for text of the new page keeps the caller from
        // reading the one before it.
        return session_->Navigate(site_->Url(path)) && session_->WaitLoaded(text, 15s);
    }

    static inline std::shared_ptr<std::atomic<int>> counterLoads_;
};

TEST_F(BrowserSessionTest, ReadyCaptionNamesTheSessionTheProcessAndTheMark) {
    ASSERT_TRUE(StartWithButton());
    EXPECT_EQ(Label(),
              ReadyCaption(session_->CurrentSession(), session_->Browser(), /*first page*/ 1));
    // The browser opened the site's home page and uses the program's profile folder.
    EXPECT_TRUE(session_->WaitLoaded("home", 15s));
    EXPECT_EQ(session_->PageAddress(), site_->Url("/"));
    EXPECT_TRUE(std::filesystem::is_directory(runFolder_->Path() / "huancun" / "vesko100"));
}

// The box follows the browser's pages; what a user types stays until Enter opens it.
TEST_F(BrowserSessionTest, TheAddressBoxFollowsThePageAndEnterOpensWhatWasTyped) {
    ASSERT_TRUE(Open("/plain", "plain page"));
    EXPECT_TRUE(Eventually([] { return Form().Text("编辑框_网址") == site_->Url("/plain"); }, 5s));

    // Several polls of the unchanged page (one a second) leave the typing alone.
    Form().SetText("编辑框_网址", site_->Url("/do"));
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(Form().Text("编辑框_网址"), site_->Url("/do"));

    // The blanks around the address must be dropped before it is opened. A click on the box stands
    // for pressing Enter in it.
    Form().SetText("编辑框_网址", "  " + site_->Url("/dom") + " ");
    Form().Click("编辑框_网址");
    EXPECT_TRUE(session_->WaitLoaded("bold", 15s));
    EXPECT_EQ(session_->PageAddress(), site_->Url("/dom"));
    EXPECT_TRUE(Eventually([] { return Form().Text("编辑框_网址") == site_->Url("/dom"); }, 5s));
}

TEST(BrowserSessionWithoutABrowser, EnterInTheAddressBoxAsksForOneFirst) {
    // Declared in order of dependence: the session uses the context, which uses the folder and the
    // services. They are destroyed in reverse, so the session goes first.
    test_support::TempDir runFolder{"corvane-session-no-browser"};
    form::RecordingUiServices ui;
    form::AppContext context(runFolder.Path(), form::AppConfig{}, ui);
    BrowserSession session(context);
    session.RegisterCommands();
    context.Form().Click("编辑框_网址");  // nothing typed: nothing to open, nothing said
    EXPECT_TRUE(ui.Messages().empty());
    context.Form().SetText("编辑框_网址", "www.ixigua.com");
    context.Form().Click("编辑框_网址");
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"请先启动浏览器"});
}

TEST(AddressToOpen, TypedAddressesGetTheirSchemeAndLoseTheirBlanks) {
    const struct {
        const char* typed;
        const char* opened;
    } cases[] = {
        {"www.ixigua.com/home/42/", "https://www.ixigua.com/home/42/"},
        {" http://127.0.0.1:8080/a \r\n", "http://127.0.0.1:8080/a"},
        {"https://www.ixigua.com/", "https://www.ixigua.com/"},
        {"about:blank", "about:blank"},
        {"  ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddressToOpen(c.typed), c.opened) << c.typed;
    }
}

TEST_F(BrowserSessionTest, ASecondStartClosesTheRunningBrowserFirst) {
    // The browser id is also its process id. Signal 0 sends nothing and just asks whether the
    // process exists. One that has ended but was not yet waited for still counts as existing, so
    // the check below also shows that it was reaped.
    const browser::BrowserId first = session_->Browser();
    ASSERT_NE(first, 0);
    ASSERT_TRUE(StartWithButton());
    EXPECT_NE(session_->Browser(), first);
    // The first Chromium is gone, not merely forgotten.
    EXPECT_TRUE(Eventually([&] { return ::kill(first, 0) != 0; }, 10s));
    EXPECT_EQ(browser::form_get_active_session_id(first), 0);
}

TEST_F(BrowserSessionTest, PageOperationsActOnTheCurrentPage) {
    ASSERT_TRUE(Open("/dom", "three"));
    EXPECT_TRUE(session_->IsLoaded());
    EXPECT_EQ(session_->PageAddress(), site_->Url("/dom"));
    EXPECT_NE(session_->PageHtml().find("<li class=\"item\">one</li>"), std::string::npos);
    EXPECT_EQ(session_->CountElements("li.item"), 3);
    EXPECT_EQ(session_->CountElements("li.none"), 0);
    // Positions count from 1, and 0 is answered with the first element as well.
    EXPECT_EQ(session_->ElementText("li.item", 1), "one");
    EXPECT_EQ(session_->ElementText("li.item", 0), "one");
    EXPECT_EQ(session_->ElementOuterHtml("li.item", 2), "<li class=\"item\">two <b>bold</b></li>");
    EXPECT_TRUE(session_->ElementExists("ul > li"));
    EXPECT_FALSE(session_->ElementExists("table"));

    // The digest must repeat while the page stays the same and change with the page, for which a
    // new title is enough.
    const std::string digest = session_->PageDigest();
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(session_->PageDigest(), digest);
    ASSERT_TRUE(session_->SetWindowTitle("新标题"));
    EXPECT_NE(session_->PageHtml().find("<title>新标题</title>"), std::string::npos);
    EXPECT_NE(session_->PageDigest(), digest);

    ASSERT_TRUE(Open("/tall", "pos"));
    ASSERT_TRUE(session_->ScrollBy(500, 0));
    EXPECT_TRUE(Eventually([] { return session_->ElementText("#pos", 1) == "500"; }, 5s));
    ASSERT_TRUE(session_->ScrollToEnd());
    // Just a lower bound: the last offset is the page's 20000 pixels less the height of the view,
    // which depends on the browser window.
    EXPECT_TRUE(
        Eventually([] { return std::atoi(session_->ElementText("#pos", 1).c_str()) > 10000; }, 5s));

    ASSERT_TRUE(Open("/counter", "load"));
    // Read once the page is showing, so that the refresh must add exactly one: after "load 3"
    // comes "load 4".
    const int loads = counterLoads_->load();
    ASSERT_TRUE(session_->Refresh());
    EXPECT_TRUE(Eventually(
        [&] { return session_->ElementText("#c", 1) == "load " + std::to_string(loads + 1); }));
}

TEST_F(BrowserSessionTest, TheBrowserRestartsBeforeThePageAfterTheLimit) {
    // Up to the limit each page is counted and the browser stays.
    const browser::BrowserId before = session_->Browser();
    // Starts from whatever count the shared session holds: from 0 it takes four calls to reach the
    // limit, and at the limit none.
    while (session_->PagesSinceStart() < kPagesPerBrowser) {
        const int counted = session_->PagesSinceStart();
        session_->CountVideoPageRestartingWhenDue();
        ASSERT_EQ(session_->PagesSinceStart(), counted + 1);
        ASSERT_EQ(session_->Browser(), before);
    }
    // Emptied so that the restart message found below must come from the next call.
    Form().SetText("编辑框_日志", "");

    // The page past the limit restarts first and is not counted itself.
    session_->CountVideoPageRestartingWhenDue();
    // The message says 300 although the limit here is 4: its text does not follow pagesPerBrowser.
    EXPECT_NE(Log().find("浏览300个了，重启浏览器"), std::string::npos);
    EXPECT_NE(session_->Browser(), before);
    EXPECT_NE(session_->Browser(), 0);
    EXPECT_EQ(session_->PagesSinceStart(), 0);
    EXPECT_TRUE(Eventually([&] { return ::kill(before, 0) != 0; }, 10s));
    // It returned with the new browser's page current: the caller's page opens there.
    EXPECT_TRUE(Open("/plain", "plain page"));

    // The new browser counts from 0, so the next page makes 1 and must not cause another restart.
    const browser::BrowserId restarted = session_->Browser();
    session_->CountVideoPageRestartingWhenDue();
    EXPECT_EQ(session_->PagesSinceStart(), 1);
    EXPECT_EQ(session_->Browser(), restarted);
}

TEST_F(BrowserSessionTest, AKilledBrowserShowsTheLostCaption) {
    const browser::BrowserId pid = session_->Browser();
    // Must be fatal and come before the kill: an id of 0 or below would address a whole group of
    // processes instead of the browser.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(Eventually([&] {
        const std::string label = Label();
        // The session id in the middle is left open; the opening, the process id and the closing
        // mark are what has to match.
        return StartsWith(label, kLost) &&
               EndsWith(label, "  进程id：" + std::to_string(pid) + "  标示：4");
    }));
    // Page operations on the lost page answer empty.
    EXPECT_EQ(session_->PageHtml(), "");
    EXPECT_EQ(session_->CountElements("p"), 0);
}

TEST_F(BrowserSessionTest, AStartThatCannotWorkSaysWhyInTheLabelAndTheLog) {
    struct Case {
        const char* name;
        std::string program;  // 编辑框_google
        bool headless;
        std::string reason;  // part of the kit's explanation
    };
    const Case cases[] = {
        {"missing program", "/nonexistent/chromium", true, "/nonexistent/chromium"},
        {"no display for a window", "", false, "no display"},
    };
    // Copied before the variable is removed, because the pointer from getenv need not stay valid
    // after that.
    std::optional<std::string> display;
    if (const char* value = std::getenv("DISPLAY")) {
        display = value;
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        Form().SetText("编辑框_google", c.program);
        // This click makes the session take up the program named in the box. A path that cannot be
        // used is reported in the label here already, before any start.
        Form().Click("按钮_初始化");
        if (!c.program.empty()) {
            EXPECT_EQ(Label(), UnusableProgramCaption(c.program)) << c.name;
        }
        // The first case is headless, so that the missing program is its one obstacle; the second
        // asks for a window while no display is set.
        Form().SetChecked("选择框_无界面", c.headless);
        Form().SetText("编辑框_日志", "");
        Form().Click("按钮3");
        ASSERT_TRUE(Eventually([] { return !session_->Starting(); }, 30s)) << c.name;
        const std::string label = Label();
        // Built with an empty reason, the caption serves as the fixed opening; the reason itself
        // is looked for separately.
        EXPECT_TRUE(StartsWith(label, StartFailedCaption(""))) << c.name << ": " << label;
        EXPECT_NE(label.find(c.reason), std::string::npos) << c.name << ": " << label;
        EXPECT_NE(Log().find(label), std::string::npos) << c.name;
        // No browser runs now: page operations answer empty.
        EXPECT_EQ(session_->PageAddress(), "") << c.name;
        EXPECT_EQ(session_->ElementText("p", 1), "") << c.name;
    }
    if (display) {
        ::setenv("DISPLAY", display->c_str(), 1);
    }
    // The form outlives this test, so the program box is emptied and taken up again for the tests
    // that follow.
    Form().SetText("编辑框_google", "");
    Form().Click("按钮_初始化");
}

TEST_F(BrowserSessionTest, AnEmbeddedStartCastsTheActivePageAndTakesInput) {
    std::atomic<int> frames{0};
    std::atomic<bool> jpeg{false};
    session_->SetFrameHandler([&](const browser::ScreencastFrame& frame) {
        // A JPEG begins with the bytes FF D8. The flag is stored before the count goes up, so a
        // test that sees a frame counted also sees the verdict on it.
        jpeg = frame.jpeg.size() > 2 && frame.jpeg[0] == '\xFF' && frame.jpeg[1] == '\xD8';
        ++frames;
    });
    Form().SetChecked("选择框_嵌入软件", true);
    // Another page is selected first, so the 4 expected below shows that the start itself switched
    // to the browser's page.
    Form().SetSelection("选择夹1", 0);
    ASSERT_TRUE(StartWithButton());
    EXPECT_EQ(Form().Selection("选择夹1"), 4);  // the page "浏览器"
    EXPECT_TRUE(session_->Embedded());
    EXPECT_TRUE(Eventually([&] { return frames.load() > 0; }));
    EXPECT_TRUE(jpeg.load());

    // The page opens a popup, which becomes the active page; the cast and the input
    // follow it.
    const browser::SessionId opener = session_->CurrentSession();
    ASSERT_TRUE(session_->Navigate(site_->Url("/opener")));
    ASSERT_TRUE(Eventually(
        [&] { return session_->CurrentSession() != opener && session_->ElementExists("#b"); }));
    session_->SetViewSize(400, 300);
    auto click = [](browser::MouseAction action) {
        browser::MouseInput input;
        input.action = action;
        input.x = 50;
        input.y = 40;
        input.button = browser::MouseButton::kLeft;
        input.clickCount = 1;
        return input;
    };
    // Move, press and release at one point make up a single click, sent in the order a real mouse
    // would produce it.
    session_->SendMouse(click(browser::MouseAction::kMove));
    session_->SendMouse(click(browser::MouseAction::kPress));
    session_->SendMouse(click(browser::MouseAction::kRelease));
    session_->FlushInput();
    EXPECT_TRUE(Eventually([] { return session_->ElementText("#state", 1) == "clicked"; }, 5s));

    // The handler refers to local variables of this test, so it has to be taken away before they
    // go out of scope.
    session_->SetFrameHandler(nullptr);
    const int seen = frames.load();
    // The new title and the scroll give the page a reason to repaint, so that a cast still
    // reaching the handler would raise the count.
    ASSERT_TRUE(session_->SetWindowTitle("repaint"));
    session_->ScrollBy(10, 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(frames.load(), seen);  // no frame after the handler was taken away
    // A start without embedding leaves the shared session as the other tests expect it.
    Form().SetChecked("选择框_嵌入软件", false);
    ASSERT_TRUE(StartWithButton());
    EXPECT_FALSE(session_->Embedded());
}

// A session whose threads cannot be made, as when the system refuses another one: no
// browser is involved, the start fails before it.
struct SessionWithoutThreads {
    SessionWithoutThreads()
        : refuseThreads([this](std::function<void()>) {
              // Counts the attempt, then throws the error std::thread raises when the system has
              // no thread to give.
              ++attempts;
              throw std::system_error(
                  std::make_error_code(std::errc::resource_unavailable_try_again),
                  "pthread_create");
          }),
          context(runFolder.Path(), form::AppConfig{}, ui),
          session(std::make_unique<BrowserSession>(context)) {
        context.Form().SetChecked("选择框_输出日志", true);
        session->RegisterCommands();
    }

    // The order of these members matters. The counter precedes the starter that increments it, and
    // the starter precedes the context and the session, so threads are refused from their
    // construction until after their destruction.
    std::atomic<int> attempts{0};
    form::ScopedThreadStarter refuseThreads;
    test_support::TempDir runFolder{"corvane-session-no-thread"};
    form::RecordingUiServices ui;
    form::AppContext context;
    std::unique_ptr<BrowserSession> session;
};

TEST(BrowserSessionWithoutThreads, AStartThatGetsNoThreadSaysSoAndIsNotCounted) {
    auto program = std::make_shared<SessionWithoutThreads>();
    form::FormModel& form = program->context.Form();
    EXPECT_NO_THROW(form.Click("按钮3"));  // a click handler of the window
    // One attempt and no retry. The refused start must not stay counted as running either, or the
    // destructor would have a start to wait for that never ends.
    EXPECT_EQ(program->attempts.load(), 1);
    EXPECT_FALSE(program->session->Starting());
    const std::string label = form.Text(kLabel);
    EXPECT_TRUE(StartsWith(label, StartFailedCaption("无法创建线程（"))) << label;
    EXPECT_NE(form.Text("编辑框_日志").find(label), std::string::npos);

    // The poller reports a refused thread by its return value and with a log line of its own, not
    // with an exception.
    EXPECT_FALSE(program->session->StartSessionPoller());
    EXPECT_NE(form.Text("编辑框_日志").find("无法创建浏览器状态轮询线程（"), std::string::npos);

    // The session goes away although a start was asked for. Destroyed on a thread of its
    // own, so that a destructor waiting forever fails the test instead of hanging it; the
    // thread keeps the program alive if it never returns.
    std::promise<void> destroyed;
    // The future is taken before the promise moves into the thread; afterwards the local promise
    // no longer has a state to give one.
    std::future<void> gone = destroyed.get_future();
    std::thread([program, destroyed = std::move(destroyed)]() mutable {
        program->session.reset();
        destroyed.set_value();
    }).detach();
    EXPECT_EQ(gone.wait_for(20s), std::future_status::ready) << "the destructor did not return";
}

// A start that never ends, as one stuck where no stop reaches it: its thread was made, but
// the routine that would end the worker never runs.
TEST(BrowserSessionWithAStuckStart, GoingAwayWaitsBoundedAndSaysWhatItLeft) {
    test_support::TempDir runFolder{"corvane-session-stuck-start"};
    form::RecordingUiServices ui;
    form::AppContext context(runFolder.Path(), form::AppConfig{}, ui);
    context.Form().SetChecked("选择框_输出日志", true);
    SessionTimings timings;
    // Far below the 20 seconds allowed for the destructor, so a bounded wait has ample time to run
    // out and return.
    timings.startsEndWait = 200ms;
    auto session = std::make_unique<BrowserSession>(context, timings);
    session->RegisterCommands();
    {
        // This starter accepts the routine and drops it, so the click sees a thread made but
        // nothing ever marks the start as ended. The scope ends right after the click, so the
        // replacement covers just that one start.
        form::ScopedThreadStarter neverRuns([](std::function<void()>) {});
        context.Form().Click("按钮3");
    }
    ASSERT_TRUE(session->Starting());

    // Destroyed on a thread of its own, so that a destructor waiting forever fails the
    // test instead of hanging it; the thread keeps the program alive if it never returns.
    auto gone = std::async(std::launch::async, [&session] { session.reset(); });
    ASSERT_EQ(gone.wait_for(20s), std::future_status::ready) << "the destructor did not return";
    // The context outlives the session, so its log can still be read. One click was made, hence
    // one start left over.
    EXPECT_NE(context.Form().Text("编辑框_日志").find("仍有 1 个浏览器启动未结束"),
              std::string::npos)
        << context.Form().Text("编辑框_日志");
}

}  // namespace
}  // namespace corvane::session
