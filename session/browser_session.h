#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "browser/browser_kit.h"
#include "form/app_context.h"
#include "form/worker.h"
#include "form/worker_group.h"
#include "session/input_sender.h"
#include "session/media_watch.h"
#include "session/page_turns.h"

namespace corvane::session {

// Pauses and bounds of the session's own waits. The defaults are the program's; tests
// shorten them.
struct SessionTimings {
    std::chrono::milliseconds pollInterval{1000};  // SessionPoller
    int pagesPerBrowser = 300;  // the browser is restarted before the page after these
    std::chrono::milliseconds restartCloseWait{5000};
    std::chrono::milliseconds restartStartWait{10000};
    // After that wait, how much longer a slow start may take to show its first page.
    std::chrono::milliseconds restartReadyBound{30000};
    // How long the session, going away, waits for the starts under way to end.
    std::chrono::milliseconds startsEndWait{5000};
};

// What Enter in 编辑框_网址 opens for the typed text: the text without surrounding blanks,
// "https://" before an address typed without a scheme; empty for a blank text.
std::string AddressToOpen(std::string_view typed);

// The one automated browser of the program. It keeps the browser id, the current session
// id (the page every page operation acts on) and the number of video pages counted since
// the last restart (CountVideoPageRestartingWhenDue); the kit owns everything else. Every
// subsystem's browser work goes through the page operations below, on whatever page is
// current; a user that navigates holds a turn at the page (TakePage) until it has read what
// it came for, so that users running at once take turns instead of leading each other away.
//
// Page operations block their caller; on a worker whose stop was requested they end
// with util::WorkerStopped. Without a browser they answer empty at once.
class BrowserSession {
public:
    explicit BrowserSession(form::AppContext& context, SessionTimings timings = {});
    // Stops the starts under way and waits (bounded) until they are gone: they use this
    // session.
    ~BrowserSession();
    BrowserSession(const BrowserSession&) = delete;
    BrowserSession& operator=(const BrowserSession&) = delete;

    // Hands the kit the browser program (empty: the configured executable) and the ready
    // and lost handlers that keep the state and 标签_浏览器提示 current. False, with the
    // reason in the label and the log, when the program cannot be run.
    bool Initialise(std::string_view browserPath = {});

    // 按钮3 (start on a worker), 按钮_初始化 (Initialise with 编辑框_google) and Enter in
    // 编辑框_网址 (the browser opens the typed address; without a browser it says so).
    // When no thread can be made for the start, 按钮3 says so in 标签_浏览器提示 and the
    // log.
    void RegisterCommands();

    // Closes every browser of the kit, then starts one as the check boxes ask now, on the
    // calling thread. Returns the new browser's id, or 0 when the start failed (the
    // reason goes to the label and the log). Starts never overlap: a second one waits.
    browser::BrowserId StartBrowser();
    // True while a start begun by 按钮3 is under way.
    bool Starting() const { return starts_.AnyRunning(); }

    // Keeps the current session on the browser's active page and 编辑框_网址 on its
    // address, once per SessionTimings::pollInterval, until the session goes away. The
    // box is written when the address changes, so typing in it is not overwritten. False,
    // with the reason in the log, when no thread could be made for it.
    bool StartSessionPoller();
    void StopSessionPoller();

    browser::BrowserId Browser() const;
    // True once a browser has started and has not been lost (closed or crashed) since.
    bool HasLiveBrowser() const;
    browser::SessionId CurrentSession() const;
    int PagesSinceStart() const;

    // Waits for a turn at the page (PageTurns::Take): held from a user's navigation until it
    // has what it came for.
    PageTurns::Turn TakePage() { return turns_.Take(); }

    // Page operations on the current session.
    bool Navigate(std::string_view address);
    bool WaitLoaded(std::string_view text,
                    std::chrono::milliseconds bound = browser::kDefaultLoadWait);
    bool IsLoaded();
    bool Refresh();
    std::string PageAddress();
    std::string PageHtml();
    std::string PageDigest();
    bool ScrollBy(long long distance, int mode);
    bool ScrollToEnd();
    bool SetWindowTitle(std::string_view title);
    int CountElements(std::string_view selector);
    std::string ElementOuterHtml(std::string_view selector, int match);
    std::string ElementText(std::string_view selector, int match);
    bool ElementExists(std::string_view selector);
    // The string value of a script of the program's own (browser::form_page_eval_text).
    std::string EvaluateText(std::string_view expression);
    // Watches the current page's requests for audio and video while the result lives; an
    // inactive watch without a browser.
    MediaWatch WatchMediaRequests(browser::MediaRequestHandler onRequest);
    bool CloseBrowser();

    // Counts one video page that the caller is about to open. The page past
    // SessionTimings::pagesPerBrowser since the last restart restarts the browser first,
    // on the calling thread (logged as "浏览300个了，重启浏览器"), and is not counted
    // itself: the count starts again from 0. Returns once the new browser shows its first
    // page, or once SessionTimings::restartReadyBound has passed after the start's wait.
    void CountVideoPageRestartingWhenDue();

    // For a view inside the program: while the browser runs embedded, the active page's
    // pictures go to `onFrame` (on a thread of the kit), following the active page when
    // it changes. An empty handler stops the delivery; once this returns, the previous
    // handler is not called any more.
    void SetFrameHandler(browser::FrameHandler onFrame);
    // True when the running browser was started embedded.
    bool Embedded() const;
    // Lays the embedded page out for a view of this size (CSS pixels), now and for every
    // page it shows later.
    void SetViewSize(int width, int height);
    // The user's input for the active page, sent in order without blocking the caller.
    void SendMouse(const browser::MouseInput& input);
    void SendKey(const browser::KeyInput& input);
    void SendText(std::string text);
    // Returns once all input sent so far has reached the browser.
    void FlushInput();

    struct Core;  // the state the kit's handlers share; defined in the .cpp

private:
    form::AppContext& context_;
    SessionTimings timings_;
    std::shared_ptr<Core> core_;
    std::mutex startMutex_;
    // Starts begun by 按钮3; one may wait behind another for startMutex_.
    form::WorkerGroup starts_;
    form::WorkerSlot pollerSlot_;
    InputSender input_;
    PageTurns turns_;
};

}  // namespace corvane::session
