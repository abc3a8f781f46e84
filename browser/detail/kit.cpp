/*
 * Launches Chromium processes, talks to them over pipes and turns their events into pages the
 * program addresses by session. StartBrowser registers a browser before reading begins; from then
 * on the reader thread feeds OnEvent, which updates page records under mutex_ and posts slower
 * work to the control queue, where SetUpPage readies a page and reports it. Callers take a
 * PageTarget copy from Target, release the lock and only then send a command, while WaitLoaded
 * sleeps on changed_ until the load state alters. A browser's end, asked for or not, runs through
 * MarkLost and then RetireBrowser, and both tolerate being called again.
 */
#include "browser/detail/kit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "browser/detail/chromium_launch.h"
#include "browser/detail/json_read.h"
#include "browser/detail/json_write.h"
#include "platform/runnable_file.h"
#include "util/stop_state.h"

namespace corvane::browser::detail {

namespace {

// The longest single sleep in WaitLoaded and CloseBrowser; a stop request is noticed after about
// this long even when nothing else wakes the thread.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// CloseBrowser uses this bound twice, first for the pipe to close and then for the posted reports,
// so both waits together can take 10 seconds on top of the call timeout.
constexpr auto kCloseBound = std::chrono::milliseconds(5000);
constexpr auto kTerminateGrace = std::chrono::milliseconds(2000);

}  // namespace

// Posted tasks and connection callbacks capture the raw pointer to this object, which holds only
// because it is never deleted.
Kit& Kit::Instance() {
    // Never destroyed: handlers and browsers may still be busy while the process ends,
    // and the process ends without joining anything.
    static Kit* kit = new Kit;
    return *kit;
}

Kit::Kit() = default;

// Takes mutex_, which is not recursive, so a caller that already holds it would deadlock here.
std::chrono::milliseconds Kit::CallTimeout() const {
    std::lock_guard lock(mutex_);
    return std::chrono::milliseconds(timeouts_.callMs);
}

// Later commands pick up the new values. A command already waiting keeps the bound it started
// with, and a running browser's connection keeps the write bound it was built with.
void Kit::SetTimeouts(const KitTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    timeouts_ = timeouts;
}

KitTimeouts Kit::Timeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_;
}

// The path and both handlers are stored even when the result is false, so false only says that the
// path is not a runnable file at this moment. Calling again replaces all three.
bool Kit::GlobalInit(std::string browserPath, SessionHandler ready, SessionHandler lost) {
    if (browserPath.empty()) {
        browserPath = kDefaultBrowserPath;
    }
    // The file check runs before the lock is taken, so a slow disk does not hold up the reader
    // threads.
    const bool usable = platform::IsRunnableFile(browserPath);
    std::lock_guard lock(mutex_);
    browserPath_ = std::move(browserPath);
    onReady_ = std::move(ready);
    onLost_ = std::move(lost);
    return usable;
}

BrowserStartResult Kit::StartBrowser(std::string_view startAddress,
                                     const BrowserStartOptions& options) {
    std::string program;
    std::chrono::milliseconds startBound{};
    std::chrono::milliseconds writeBound{};
    {
        std::lock_guard lock(mutex_);
        // An empty path means GlobalInit has not run; the default browser is then used, so a start
        // does not depend on it.
        program = browserPath_.empty() ? std::string(kDefaultBrowserPath) : browserPath_;
        startBound = std::chrono::milliseconds(timeouts_.startMs);
        writeBound = std::chrono::milliseconds(timeouts_.writeMs);
    }
    BrowserStartResult result;
    LaunchedBrowser launched;
    if (!LaunchChromium(program, options, launched, result.error)) {
        return result;
    }
    // The id is the process id, read before the process object is moved into the Browser record.
    const auto id = static_cast<BrowserId>(launched.process.Id());
    auto browser = std::make_unique<Browser>();
    browser->process = std::move(launched.process);
    browser->connection = std::make_shared<CdpConnection>(
        std::move(launched.toBrowser), std::move(launched.fromBrowser), writeBound);
    browser->startAddress = std::string(startAddress);
    browser->outputFile = launched.outputFile;
    // This copy keeps the connection alive for the calls below even if the browser closes and the
    // control thread retires its record meanwhile.
    const auto connection = browser->connection;
    {
        // The record must exist in both maps before the connection starts, because the reader's
        // callbacks look the browser up by id and drop what they cannot place.
        std::lock_guard lock(mutex_);
        browsers_[id] = std::move(browser);
        pages_.AddBrowser(id);
    }
    // Until the start has succeeded, leaving this function in any way (failure or a
    // stop request) ends the half-started browser.
    struct RetireUnlessStarted {
        Kit& kit;
        BrowserId id;
        bool started = false;
        ~RetireUnlessStarted() {
            if (!started) {
                kit.RetireBrowser(id);
            }
        }
    } guard{*this, id};

    connection->Start([this, id](const CdpEvent& event) { OnEvent(id, event); },
                      [this, id] { OnClosed(id); });

    auto fail = [&](const CdpReply& reply, const char* step) {
        // A closed pipe is the one case where the process may have explained itself, so the tail
        // of its output file is added to the message.
        if (reply.status == CdpReply::Status::kClosed) {
            result.error =
                "Chromium ended during start-up (is another browser using the profile "
                "folder \"" +
                options.profileFolder + "\"?)";
            const auto tail = OutputTail(launched.outputFile);
            if (!tail.empty()) {
                result.error += ". It said: " + tail;
            }
        } else if (reply.status == CdpReply::Status::kTimeout) {
            // Whole seconds by integer division: a bound of 30000 ms reads as 30, one of 2500 ms
            // as 2.
            result.error = std::string("Chromium did not answer ") + step + " within " +
                           std::to_string(startBound.count() / 1000) + " seconds.";
        } else {
            result.error = std::string("Chromium refused ") + step + ": " + reply.error;
        }
        return result;
    };

    // The empty session addresses the browser itself and not a page. An answer proves that the
    // process is up and the pipe works in both directions.
    const auto version = connection->Call("Browser.getVersion", {}, {}, startBound);
    if (!version.Ok()) {
        return fail(version, "its first command");
    }
    // Every page, the first one and every later tab or popup, is attached as soon as it
    // exists and held until the kit has set it up, so interception covers its first load.
    const auto attach = connection->Call(
        "Target.setAutoAttach",
        [](JsonWriter& w) {
            w.Key("autoAttach");
            w.Bool(true);
            // A page held this way runs only after SetUpPage sends
            // Runtime.runIfWaitingForDebugger.
            w.Key("waitForDebuggerOnStart");
            w.Bool(true);
            // Flat mode sends every page's messages over this one connection, tagged with a
            // session id; OnEvent depends on that tag to find the page.
            w.Key("flatten");
            w.Bool(true);
            w.Key("filter");
            w.StartArray();
            w.StartObject();
            WriteString(w, "type", "page");
            w.EndObject();
            w.EndArray();
        },
        {}, startBound);
    if (!attach.Ok()) {
        return fail(attach, "to watch its pages");
    }
    {
        // The browser may have closed and been retired since its last answer. Only a record still
        // present is marked started, under the lock, because MarkLost reads the flag there to
        // decide whether a loss is reported.
        std::lock_guard lock(mutex_);
        if (const auto it = browsers_.find(id); it != browsers_.end()) {
            it->second->started = true;
            guard.started = true;
        }
    }
    if (!guard.started) {
        // A default reply has the closed status, so this gives the message for a browser that
        // ended during start-up, and the empty step text goes unused.
        return fail(CdpReply{}, "");
    }
    result.browser = id;
    return result;
}

SessionId Kit::ActiveSession(BrowserId browser) const {
    std::lock_guard lock(mutex_);
    return pages_.Active(browser);
}

BrowserId Kit::BrowserOf(SessionId session) const {
    std::lock_guard lock(mutex_);
    return pages_.BrowserOf(session);
}

// The kit's own record of the active page changes before the browser is asked and stays changed
// whatever it answers; the result tells only whether the browser agreed.
bool Kit::ActivatePage(SessionId session) {
    const auto target = Target(session);
    if (!target) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        pages_.Activate(session);
    }
    const auto reply = target->connection->Call(
        "Target.activateTarget",
        [&](JsonWriter& w) { WriteString(w, "targetId", target->targetId); }, {}, CallTimeout());
    return reply.Ok();
}

// False means only that the id is unknown. Once the browser is found the result is true, whether
// it closed by itself or had to be terminated.
bool Kit::CloseBrowser(BrowserId id) {
    std::shared_ptr<CdpConnection> connection;
    {
        std::lock_guard lock(mutex_);
        const auto it = browsers_.find(id);
        if (it == browsers_.end()) {
            return false;
        }
        // Set before the command goes out: the pipe may close at once, and MarkLost on the reader
        // thread must then already see that the program asked for it.
        it->second->closing = true;
        connection = it->second->connection;
    }
    // However this call ends (even by a stop request), the browser does not outlive it.
    struct RetireOnExit {
        Kit& kit;
        BrowserId id;
        ~RetireOnExit() { kit.RetireBrowser(id); }
    } retire{*this, id};
    // Asked politely, Chromium saves its profile and ends; the pipe then closes.
    connection->Call("Browser.close", {}, {}, CallTimeout());
    // The reply to the close command is ignored, since the closing pipe is the real sign. The loop
    // leaves as soon as that happens and otherwise gives up at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + kCloseBound;
    while (!connection->Closed() && std::chrono::steady_clock::now() < deadline) {
        util::InterruptibleSleep(kWaitSlice);
    }
    // Called here and not left to the guard, because the loss must be posted before the wait below
    // can cover it. The guard's second call then finds no record and does nothing.
    RetireBrowser(id);
    // The loss is reported before the call returns: whatever the caller shows next (a new
    // browser's failed start, say) must not be overwritten by this browser's late report.
    notify_.AwaitPosted(kCloseBound);
    return true;
}

void Kit::CloseAllBrowsers() {
    // The ids are copied first because CloseBrowser locks mutex_ itself and erases from the map
    // being walked. A browser that vanishes in between just makes its call return false.
    std::vector<BrowserId> ids;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, browser] : browsers_) {
            ids.push_back(id);
        }
    }
    for (const auto id : ids) {
        CloseBrowser(id);
    }
}

// Returns a copy, so the caller can use it without the lock and the shared connection stays valid.
// It is a snapshot: the page may be gone by the time a command is sent, which then shows in the
// reply.
std::optional<PageTarget> Kit::Target(SessionId session) const {
    std::lock_guard lock(mutex_);
    const auto* page = pages_.Find(session);
    if (page == nullptr || !pages_.Connected(page->browser)) {
        return std::nullopt;
    }
    const auto browser = browsers_.find(page->browser);
    if (browser == browsers_.end()) {
        return std::nullopt;
    }
    return PageTarget{browser->second->connection, page->cdpSession, page->targetId, page->browser};
}

CdpReply Kit::Call(SessionId session, std::string_view method, const ParamsWriter& params) {
    const auto target = Target(session);
    if (!target) {
        // A stop request takes precedence over the empty reply, so a caller that keeps retrying on
        // a missing page can still be stopped.
        util::ThrowIfStopRequested();
        return {};
    }
    return target->connection->Call(method, params, target->cdpSession, CallTimeout());
}

bool Kit::Navigate(SessionId session, std::string_view address) {
    return SendNavigation(session, "Page.navigate",
                          [&](JsonWriter& w) { WriteString(w, "url", address); });
}

bool Kit::Reload(SessionId session) {
    return SendNavigation(session, "Page.reload", {});
}

bool Kit::SendNavigation(SessionId session, std::string_view method, const ParamsWriter& params) {
    const auto target = Target(session);
    if (!target) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        auto* page = pages_.Find(session);
        if (page == nullptr) {
            return false;
        }
        // Recorded before the command is sent; otherwise the reader thread could record the answer
        // ahead of the navigation it belongs to.
        page->load.NavigationSent();
    }
    // The browser answers a navigation only when the server's response arrives; the
    // answer is taken on the reader thread so this call returns at once.
    auto answered = [this, session](const CdpReply&) {
        {
            std::lock_guard lock(mutex_);
            // The page is looked up again by session, because it may have been removed between the
            // command and its answer.
            if (auto* page = pages_.Find(session)) {
                page->load.NavigationAnswered();
            }
        }
        changed_.notify_all();
    };
    const bool sent = target->connection->Send(method, params, target->cdpSession, answered);
    if (!sent) {
        // Without a command on its way no answer will come, so the callback is run by hand to
        // balance the NavigationSent above and wake the waiters.
        answered(CdpReply{});
    }
    return sent;
}

Kit::WaitResult Kit::WaitLoaded(SessionId session, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Looked up anew on each round, since the wait below releases the lock and the page may be
        // removed meanwhile. Being gone is tested first and the deadline last, so a page already
        // loaded gives kLoaded even when the deadline has passed.
        const auto* page = pages_.Find(session);
        if (page == nullptr || !pages_.Connected(page->browser)) {
            return WaitResult::kGone;
        }
        if (page->load.Loaded()) {
            return WaitResult::kLoaded;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return WaitResult::kTimedOut;
        }
        // With 300 ms left this waits at most 50 ms, with 20 ms left at most 20. An early wake-up
        // is harmless because the state is checked again.
        changed_.wait_for(
            lock, std::min<std::chrono::steady_clock::duration>(kWaitSlice, deadline - now));
        if (util::ThreadStopRequested()) {
            lock.unlock();
            util::ThrowIfStopRequested();
        }
    }
}

bool Kit::IsLoaded(SessionId session) const {
    std::lock_guard lock(mutex_);
    const auto* page = pages_.Find(session);
    return page != nullptr && page->load.Loaded();
}

// --- Reader-thread side -------------------------------------------------------------

void Kit::OnEvent(BrowserId browser, const CdpEvent& event) {
    const auto& method = event.method;
    if (method == "Target.attachedToTarget") {
        OnAttached(browser, event);
        return;
    }
    if (method == "Target.detachedFromTarget") {
        OnDetached(browser, event);
        return;
    }
    // The attach and detach events above name their page in the parameters; what follows can only
    // be placed by the session tag.
    if (event.session.empty()) {
        return;
    }
    SessionId session = 0;
    // Starts as true and is cleared by the last branch, so the three load events need no line of
    // their own.
    bool loadChanged = true;
    {
        std::lock_guard lock(mutex_);
        session = pages_.SessionOf(browser, event.session);
        if (session == 0) {
            return;
        }
        auto& page = *pages_.Find(session);
        // Chromium gives a page's main frame the same id as its target. Frames embedded in the
        // page have other ids, so their loading does not touch the page's load state.
        const bool mainFrame = StringOf(event.params, "frameId") == page.targetId;
        if (method == "Page.frameStartedLoading" && mainFrame) {
            page.load.MainFrameStartedLoading();
        } else if (method == "Page.frameStoppedLoading" && mainFrame) {
            page.load.MainFrameStoppedLoading();
        } else if (method == "Inspector.targetCrashed") {
            page.load.Crashed();
        } else {
            loadChanged = false;
        }
    }
    if (loadChanged) {
        changed_.notify_all();
    } else if (method == "Fetch.requestPaused") {
        // Runs after the lock is released, because the interception code takes mutex_ itself, for
        // instance to read the timeouts.
        OnRequestPaused(browser, session, event);
    } else if (method == "Page.screencastFrame") {
        OnScreencastFrame(session, event);
    } else if (method == "Page.javascriptDialogOpening") {
        // An alert, confirm, prompt or leave-page question stops the page's script and
        // every later call until someone answers it; nobody reads the browser's dialogs
        // here, so the kit accepts them at once.
        control_.Post([this, session] {
            if (const auto target = Target(session)) {
                target->connection->Send(
                    "Page.handleJavaScriptDialog",
                    [](JsonWriter& w) {
                        w.Key("accept");
                        w.Bool(true);
                    },
                    target->cdpSession);
            }
        });
    }
}

void Kit::OnAttached(BrowserId browser, const CdpEvent& event) {
    // Copied into a string because the posted tasks outlive the event that the view points into.
    const auto cdpSession = std::string(StringOf(event.params, "sessionId"));
    const auto* info = Member(event.params, "targetInfo");
    if (cdpSession.empty() || info == nullptr) {
        return;
    }
    if (StringOf(*info, "type") != "page") {
        // Not a page (the filter should keep these away): let it run and leave it.
        control_.Post([this, browser, cdpSession] {
            std::shared_ptr<CdpConnection> connection;
            {
                std::lock_guard lock(mutex_);
                const auto it = browsers_.find(browser);
                if (it == browsers_.end()) {
                    return;
                }
                connection = it->second->connection;
            }
            // Resumed first and detached second: the resume command travels on the target's own
            // session, which ends with the detach. The detach itself is addressed to the browser.
            connection->Send("Runtime.runIfWaitingForDebugger", {}, cdpSession);
            connection->Send("Target.detachFromTarget",
                             [&](JsonWriter& w) { WriteString(w, "sessionId", cdpSession); }, {});
        });
        return;
    }
    SessionId session = 0;
    {
        std::lock_guard lock(mutex_);
        session = pages_.Attach(browser, cdpSession, std::string(StringOf(*info, "targetId")));
        if (session == 0) {
            return;
        }
    }
    // Set-up waits for replies that this same reader thread has to deliver, so running it here
    // would block until the timeouts expired.
    control_.Post([this, session] { SetUpPage(session); });
}

void Kit::OnDetached(BrowserId browser, const CdpEvent& event) {
    const auto cdpSession = StringOf(event.params, "sessionId");
    SessionId session = 0;
    {
        std::lock_guard lock(mutex_);
        session = pages_.Detach(browser, cdpSession);
        if (session == 0) {
            return;
        }
    }
    intercept_.DropSession(session);
    // Wakes WaitLoaded so that a caller waiting for this page looks again at once.
    changed_.notify_all();
}

void Kit::OnClosed(BrowserId browser) {
    // Marked on the reader thread at once, so callers see the loss even while the control thread
    // is still busy with another task.
    MarkLost(browser);
    // Ending the process and joining the reader cannot happen on the reader itself.
    control_.Post([this, browser] { RetireBrowser(browser); });
}

// Reached from both OnClosed and RetireBrowser. Whichever comes first gets the page list from
// LoseBrowser; a later call gets nothing and returns, so the loss is not reported twice.
void Kit::MarkLost(BrowserId id) {
    SessionHandler onLost;
    SessionId active = 0;
    SessionMark mark = SessionMark::kBrowserGone;
    std::vector<SessionId> gone;
    {
        std::lock_guard lock(mutex_);
        const auto it = browsers_.find(id);
        if (it == browsers_.end()) {
            return;
        }
        auto lost = pages_.LoseBrowser(id);
        if (!lost) {
            return;
        }
        const auto& browser = *it->second;
        active = lost->active;
        gone = std::move(lost->pages);
        mark = browser.closing ? SessionMark::kClosedByProgram : SessionMark::kBrowserGone;
        // A browser that never finished starting was never reported ready.
        if (browser.started) {
            // Copied under the lock but run on the notify queue, where the handler may call back
            // into the kit without meeting a held mutex_.
            onLost = onLost_;
        }
    }
    for (const auto session : gone) {
        intercept_.DropSession(session);
    }
    changed_.notify_all();
    if (onLost) {
        notify_.Post(
            [onLost, active, id, mark] { onLost(active, id, static_cast<std::int32_t>(mark)); });
    }
}

void Kit::RetireBrowser(BrowserId id) {
    // Must come before the erase: MarkLost reads the closing and started flags from the record and
    // would return without a report if it were gone.
    MarkLost(id);
    std::unique_ptr<Browser> browser;
    {
        std::lock_guard lock(mutex_);
        const auto it = browsers_.find(id);
        if (it == browsers_.end()) {
            return;
        }
        // Taking the record out under the lock gives it to exactly one caller. Ending the process
        // and joining the reader then happen unlocked, as the reader may need mutex_ to finish its
        // last event.
        browser = std::move(it->second);
        browsers_.erase(it);
        pages_.RemoveBrowser(id);
    }
    browser->process.Terminate(kTerminateGrace);
    // Destroying the connection joins its reader, which has ended or ends now.
}

// --- Page set-up (control thread) ---------------------------------------------------

void Kit::SetUpPage(SessionId session) {
    const auto target = Target(session);
    if (!target) {
        return;
    }
    const auto timeout = CallTimeout();
    // Enabled while the page is still held, so its frame events are on before the first load. The
    // replies here go unchecked: whatever fails, the page must still be released below.
    target->connection->Call("Page.enable", {}, target->cdpSession, timeout);
    ApplyInterception(session, *target);
    target->connection->Call("Runtime.runIfWaitingForDebugger", {}, target->cdpSession, timeout);

    SessionHandler onReady;
    std::string startAddress;
    SessionMark mark = SessionMark::kNewPage;
    {
        std::lock_guard lock(mutex_);
        const auto browser = browsers_.find(target->browser);
        if (browser == browsers_.end()) {
            return;
        }
        // Three outcomes: empty ends the set-up without a report, false leaves the mark at
        // kNewPage, and true makes it kFirstPage and brings in the start address. Later tabs and
        // popups thus keep the address they were opened with.
        const auto first = pages_.MarkReady(session);
        if (!first) {
            return;
        }
        if (*first) {
            mark = SessionMark::kFirstPage;
            startAddress = browser->second->startAddress;
        }
        onReady = onReady_;
    }
    if (!startAddress.empty()) {
        // Sent after the lock is released, since Navigate takes it again, and before the ready
        // report is posted, so the handler finds this navigation already recorded in the page's
        // load state.
        Navigate(session, startAddress);
    }
    if (onReady) {
        const auto browser = target->browser;
        notify_.Post([onReady, session, browser, mark] {
            onReady(session, browser, static_cast<std::int32_t>(mark));
        });
    }
}

}  // namespace corvane::browser::detail
