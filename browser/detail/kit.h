#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/detail/cdp_connection.h"
#include "browser/detail/intercept_registry.h"
#include "browser/detail/media_watch.h"
#include "browser/detail/page_registry.h"
#include "browser/detail/task_queue.h"
#include "browser/kit_types.h"
#include "browser/view_types.h"
#include "platform/child_process.h"

namespace corvane::browser::detail {

// How a caller reaches one page.
struct PageTarget {
    std::shared_ptr<CdpConnection> connection;
    std::string cdpSession;
    std::string targetId;
    BrowserId browser = 0;
};

// The process-wide browser kit: the running browsers, their pages, interception and
// the kit's threads. It lives as long as the process, as the library it stands in for
// did; the public calls in browser_kit.h and its siblings are thin layers over it.
// kit.cpp holds the browsers' start, pages and end; kit_interception.cpp and
// kit_screencast.cpp the two sides a page may have besides.
//
// Threads: each browser's pipe has a reader thread that only updates this object's
// bookkeeping under `mutex_` and posts work; `control_` sets pages up and answers
// paused requests nobody answered; `notify_` runs the ready and lost handlers in order;
// `handlers_` runs intercept handlers; `media_` runs media watch handlers in order;
// `frames_` runs screencast frame handlers.
// Nothing waits on the browser while holding `mutex_`.
class Kit {
public:
    static Kit& Instance();

    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    // Start-up and browsers.
    bool GlobalInit(std::string browserPath, SessionHandler ready, SessionHandler lost);
    BrowserStartResult StartBrowser(std::string_view startAddress,
                                    const BrowserStartOptions& options);
    SessionId ActiveSession(BrowserId browser) const;
    bool ActivatePage(SessionId session);
    bool CloseBrowser(BrowserId browser);
    BrowserId BrowserOf(SessionId session) const;
    void CloseAllBrowsers();
    void SetTimeouts(const KitTimeouts& timeouts);
    KitTimeouts Timeouts() const;

    // Pages.
    std::optional<PageTarget> Target(SessionId session) const;
    // A command on the page's session; kClosed at once when there is no such page.
    CdpReply Call(SessionId session, std::string_view method, const ParamsWriter& params);
    bool Navigate(SessionId session, std::string_view address);
    bool Reload(SessionId session);
    enum class WaitResult { kLoaded, kTimedOut, kGone };
    WaitResult WaitLoaded(SessionId session, std::chrono::steady_clock::time_point deadline);
    bool IsLoaded(SessionId session) const;

    // Interception.
    bool AddInterceptPattern(const std::string& pattern, const std::string& stage);
    bool RemoveInterceptPattern(const std::string& pattern, const std::string& stage);
    bool RegisterInterceptHandler(SessionId session, InterceptHandler handler);
    std::string ResponseBody(SessionId session, const std::string& requestId);
    bool Fulfill(SessionId session, const std::string& requestId, int status,
                 const HeaderList& headers, std::string_view body, std::string_view phrase);
    bool Continue(SessionId session, const std::string& requestId, std::string_view url,
                  std::string_view method, std::string_view postData, const HeaderList& headers);
    bool WatchMediaRequests(SessionId session, MediaRequestHandler handler);

    // Screencast for a view inside the program.
    bool StartScreencast(SessionId session, const ScreencastOptions& options, FrameHandler onFrame);
    bool StopScreencast(SessionId session);

private:
    // Sends a command that loads the page anew and tracks its load like any navigation.
    bool SendNavigation(SessionId session, std::string_view method, const ParamsWriter& params);

    // A running browser as the kit drives it; its pages are in `pages_`.
    struct Browser {
        platform::ChildProcess process;
        std::shared_ptr<CdpConnection> connection;
        std::string startAddress;
        std::string outputFile;
        bool started = false;  // answered and watching its pages
        bool closing = false;  // the program asked it to close
    };

    Kit();
    ~Kit() = default;

    std::chrono::milliseconds CallTimeout() const;

    // Reader-thread entry points.
    void OnEvent(BrowserId browser, const CdpEvent& event);
    void OnClosed(BrowserId browser);
    void OnAttached(BrowserId browser, const CdpEvent& event);
    void OnDetached(BrowserId browser, const CdpEvent& event);
    void OnRequestPaused(BrowserId browser, SessionId session, const CdpEvent& event);
    void OnScreencastFrame(SessionId session, const CdpEvent& event);

    void SetUpPage(SessionId session);
    void ApplyInterception(SessionId session, const PageTarget& target);
    void ApplyInterceptionEverywhere();
    // Sends the page its patterns anew, once its set-up has applied them the first time.
    void ReapplyInterception(SessionId session);
    void SendInterception(const PageTarget& target,
                          const std::vector<InterceptRegistry::Pattern>& patterns);
    void ContinueQuietly(SessionId session, const std::string& requestId);
    void FailQuietly(SessionId session, const std::string& requestId);
    // True when the page's media watch took the request over and the program's
    // handlers must not see it.
    bool WatchTakesOver(SessionId session, const std::string& requestId,
                        const PausedRequest& request);
    void MarkLost(BrowserId browser);
    void RetireBrowser(BrowserId browser);

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a page's load state or a browser's connection changed
    std::string browserPath_;
    SessionHandler onReady_;
    SessionHandler onLost_;
    KitTimeouts timeouts_;
    std::map<BrowserId, std::unique_ptr<Browser>> browsers_;  // the same browsers as pages_
    PageRegistry pages_;

    InterceptRegistry intercept_;
    std::mutex applyMutex_;  // orders pattern changes with page set-up

    TaskQueue control_{1};
    TaskQueue notify_{1};
    TaskQueue handlers_{4};
    TaskQueue media_{1};
    TaskQueue frames_{1};
};

}  // namespace corvane::browser::detail
