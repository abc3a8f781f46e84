#include "session/browser_session.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "form/control_names.h"
#include "form/pumped_delay.h"
#include "session/browser_required.h"
#include "session/session_captions.h"
#include "util/text.h"

namespace corvane::session {

namespace {

constexpr form::ControlName kStatusLabel = "标签_浏览器提示";
constexpr form::ControlName kAddressBox = "编辑框_网址";
constexpr int kBrowserPage = 4;  // "浏览器" of 选择夹1, where 外形框1 is
constexpr std::chrono::milliseconds kReadyPoll{100};

}  // namespace

std::string AddressToOpen(std::string_view typed) {
    const std::string_view address = util::Trim(typed, " \t\r\n");
    if (address.empty()) {
        return {};
    }
    // Typed as people type addresses, without the scheme: the site's pages are https.
    if (address.find("://") == std::string_view::npos && !address.starts_with("about:")) {
        return "https://" + std::string(address);
    }
    return std::string(address);
}

// Shared with the kit's handlers and the poller, which may still run after the session is
// gone (the kit keeps its handlers for the life of the process): they hold it weakly or
// find `context` cleared.
struct BrowserSession::Core {
    std::atomic<browser::BrowserId> browser{0};
    std::atomic<browser::SessionId> session{0};
    std::atomic<int> pagesSinceStart{0};
    std::atomic<browser::BrowserId> lastReady{0};  // browser of the newest ready report
    std::atomic<browser::BrowserId> lastLost{0};   // browser of the newest lost report
    std::atomic<bool> embedded{false};

    std::mutex contextMutex;
    form::AppContext* context = nullptr;

    // Orders moves of the screencast from one page to another.
    std::mutex castMutex;
    std::atomic<browser::SessionId> castSession{0};
    std::atomic<int> viewWidth{0};
    std::atomic<int> viewHeight{0};

    std::mutex frameMutex;
    browser::FrameHandler onFrame;

    template <typename Use>
    void WithContext(Use&& use) {
        std::lock_guard lock(contextMutex);
        if (context != nullptr) {
            use(*context);
        }
    }

    void SetLabel(std::string caption) {
        WithContext([&](form::AppContext& context) {
            context.Form().SetText(kStatusLabel, std::move(caption));
        });
    }

    void DeliverFrame(const browser::ScreencastFrame& frame) {
        std::lock_guard lock(frameMutex);
        if (onFrame) {
            onFrame(frame);
        }
    }
};

namespace {

using Core = BrowserSession::Core;

// While the browser runs embedded, the pictures come from the active page: a popup or a
// new tab shows in the view as soon as it is the page the program works on.
void FollowActivePage(const std::shared_ptr<Core>& core, browser::SessionId session) {
    if (!core->embedded.load() || session == 0) {
        return;
    }
    std::lock_guard lock(core->castMutex);
    const browser::SessionId previous = core->castSession.load();
    if (session == previous) {
        return;
    }
    if (previous != 0) {
        browser::form_stop_screencast(previous);
    }
    const int width = core->viewWidth.load();
    const int height = core->viewHeight.load();
    if (width > 0 && height > 0) {
        browser::form_set_view_size(session, width, height);
    }
    std::weak_ptr<Core> weak = core;
    const bool started = browser::form_start_screencast(
        session, browser::ScreencastOptions{}, [weak](const browser::ScreencastFrame& frame) {
            if (auto shared = weak.lock()) {
                shared->DeliverFrame(frame);
            }
        });
    core->castSession.store(started ? session : 0);
}

// `shown`: the address this poller last put into the box. The box gets the browser's
// address when it changes, so an address the user is typing stays until Enter opens it
// (or the browser goes to another page meanwhile).
void PollOnce(const std::shared_ptr<Core>& core, std::optional<std::string>& shown) {
    const browser::SessionId session = browser::form_get_active_session_id(core->browser.load());
    FollowActivePage(core, session);
    core->session.store(session);
    std::string address = browser::form_get_page_url(session);
    if (shown == address) {
        return;
    }
    shown = address;
    core->WithContext([&](form::AppContext& context) {
        form::FormModel& form = context.Form();
        if (form.Text(kAddressBox) != address) {
            form.SetText(kAddressBox, std::move(address));
        }
    });
}

}  // namespace

BrowserSession::BrowserSession(form::AppContext& context, SessionTimings timings)
    : context_(context), timings_(timings), core_(std::make_shared<Core>()) {
    core_->context = &context_;
}

BrowserSession::~BrowserSession() {
    StopSessionPoller();
    // Starts under way work with this object; each ends at its next browser call once
    // stopped, one waiting behind another as soon as it has the browser. Bounded: a start
    // stuck where no stop reaches it must not hang whoever closes the session. What is
    // left is said, since it may still touch this object.
    const std::size_t left =
        starts_.StopAndWait(std::chrono::steady_clock::now() + timings_.startsEndWait);
    if (left > 0) {
        context_.AppendLog("浏览器会话关闭时仍有 " + std::to_string(left) +
                           " 个浏览器启动未结束，不再等待");
    }
    {
        std::lock_guard lock(core_->contextMutex);
        core_->context = nullptr;
    }
    SetFrameHandler(nullptr);
}

bool BrowserSession::Initialise(std::string_view browserPath) {
    std::string program =
        browserPath.empty() ? context_.Config().browser.executable : std::string(browserPath);
    std::weak_ptr<Core> weak = core_;
    auto onReady = [weak](browser::SessionId session, browser::BrowserId process,
                          std::int32_t mark) {
        auto core = weak.lock();
        if (!core) {
            return;
        }
        // The cast moves first, so the view shows the page that input goes to as soon as
        // the page is the current one.
        FollowActivePage(core, session);
        core->session.store(session);
        core->browser.store(process);
        core->lastReady.store(process);
        browser::form_active_page(session);
        core->SetLabel(ReadyCaption(session, process, mark));
    };
    auto onLost = [weak](browser::SessionId session, browser::BrowserId process,
                         std::int32_t mark) {
        if (auto core = weak.lock()) {
            core->lastLost.store(process);
            core->SetLabel(LostCaption(session, process, mark));
        }
    };
    const bool usable = browser::form_global_init(program, std::move(onReady), std::move(onLost));
    if (!usable) {
        const std::string shown = program.empty() ? browser::kDefaultBrowserPath : program;
        core_->SetLabel(UnusableProgramCaption(shown));
        context_.AppendLog(UnusableProgramCaption(shown));
    }
    return usable;
}

void BrowserSession::RegisterCommands() {
    form::FormModel& form = context_.Form();
    form.SetCommand(form::controls::kStartBrowserButton, [this, &form] {
        if (form.Checked("选择框_嵌入软件")) {
            form.SetSelection("选择夹1", kBrowserPage);
        }
        // In the group before the click returns, so that Starting() and the destructor see
        // the start at once; a start that got no thread is not in it.
        const form::WorkerStart start = starts_.Start([this](std::uint32_t) { StartBrowser(); });
        if (!start.Started()) {
            const std::string caption =
                StartFailedCaption(form::WorkerStartFailureText(start.failure));
            core_->SetLabel(caption);
            context_.AppendLog(caption);
        }
    });
    // Enter in 编辑框_网址 (当前网址): the browser opens what was typed.
    form.SetCommand(kAddressBox, [this, &form] {
        const std::string address = AddressToOpen(form.Text(kAddressBox));
        if (address.empty() || !BrowserAvailableOrSaySo(context_, *this)) {
            return;
        }
        // On a worker: the window never waits for the browser. The core, not the session,
        // goes with it, so a session closed meanwhile is never touched.
        const form::WorkerStart start = form::StartWorker([core = core_, address](std::uint32_t) {
            browser::form_forward_url(core->session.load(), address);
        });
        if (!start.Started()) {
            context_.AppendLog(form::WorkerStartFailureText(start.failure));
        }
    });
    form.SetCommand("按钮_初始化", [this, &form] {
        Initialise(util::Trim(form.Text("编辑框_google"), " \t\r\n"));
    });
}

browser::BrowserId BrowserSession::StartBrowser() {
    std::lock_guard lock(startMutex_);
    form::FormModel& form = context_.Form();
    browser::form_close_browsers();

    browser::BrowserStartOptions options;
    options.profileFolder = context_.RunPath("huancun/vesko100").string();
    options.headless = form.Checked("选择框_无界面");
    options.embedded = form.Checked("选择框_嵌入软件");
    if (options.embedded) {
        // Shown inside the main window: no window of its own to size or place.
        options.windowSize.clear();
        options.windowPosition.clear();
    }
    options.extraSwitches = context_.Config().browser.extraArgs;
    {
        std::lock_guard castLock(core_->castMutex);
        core_->castSession.store(0);
        core_->embedded.store(options.embedded);
    }

    const std::string address = "https://" + context_.Config().hosts.siteHost + "/";
    const browser::BrowserStartResult result = browser::form_browser_start(address, options);
    if (!result.Ok()) {
        core_->SetLabel(StartFailedCaption(result.error));
        context_.AppendLog(StartFailedCaption(result.error));
        return 0;
    }
    core_->browser.store(result.browser);
    return result.browser;
}

bool BrowserSession::StartSessionPoller() {
    StopSessionPoller();
    form::WorkerStart start =
        form::StartWorker([core = core_, interval = timings_.pollInterval](std::uint32_t) {
            std::optional<std::string> shown;
            for (;;) {
                PollOnce(core, shown);
                form::PumpedDelay(interval);
            }
        });
    if (!start.Started()) {
        context_.AppendLog("无法创建浏览器状态轮询线程（" + start.failure + "）");
        return false;
    }
    pollerSlot_.Set(std::move(start.worker));
    return true;
}

void BrowserSession::StopSessionPoller() {
    form::StopWorker(pollerSlot_.Get());
}

browser::BrowserId BrowserSession::Browser() const {
    return core_->browser.load();
}

bool BrowserSession::HasLiveBrowser() const {
    const browser::BrowserId current = core_->browser.load();
    return current != 0 && core_->lastLost.load() != current;
}

browser::SessionId BrowserSession::CurrentSession() const {
    return core_->session.load();
}

int BrowserSession::PagesSinceStart() const {
    return core_->pagesSinceStart.load();
}

bool BrowserSession::Navigate(std::string_view address) {
    return browser::form_forward_url(CurrentSession(), address);
}

bool BrowserSession::WaitLoaded(std::string_view text, std::chrono::milliseconds bound) {
    return browser::form_page_wait_loaded(CurrentSession(), text, bound);
}

bool BrowserSession::IsLoaded() {
    return browser::form_page_isloaded(CurrentSession());
}

bool BrowserSession::Refresh() {
    return browser::form_refresh(CurrentSession());
}

std::string BrowserSession::PageAddress() {
    return browser::form_get_page_url(CurrentSession());
}

std::string BrowserSession::PageHtml() {
    return browser::form_get_html(CurrentSession());
}

std::string BrowserSession::PageDigest() {
    return browser::form_get_page_md5(CurrentSession());
}

bool BrowserSession::ScrollBy(long long distance, int mode) {
    return browser::form_page_vscroll(CurrentSession(), distance, mode);
}

bool BrowserSession::ScrollToEnd() {
    return browser::form_page_scroll_pos(CurrentSession(), 999999);
}

bool BrowserSession::SetWindowTitle(std::string_view title) {
    return browser::form_set_window_title(CurrentSession(), title);
}

int BrowserSession::CountElements(std::string_view selector) {
    return browser::form_dom_count(CurrentSession(), selector);
}

std::string BrowserSession::ElementOuterHtml(std::string_view selector, int match) {
    return browser::form_dom_outerhtml(CurrentSession(), selector, match);
}

std::string BrowserSession::ElementText(std::string_view selector, int match) {
    return browser::form_dom_gettext(CurrentSession(), selector, match);
}

bool BrowserSession::ElementExists(std::string_view selector) {
    return browser::form_dom_isexist(CurrentSession(), selector);
}

std::string BrowserSession::EvaluateText(std::string_view expression) {
    return browser::form_page_eval_text(CurrentSession(), expression);
}

MediaWatch BrowserSession::WatchMediaRequests(browser::MediaRequestHandler onRequest) {
    return MediaWatch(CurrentSession(), std::move(onRequest));
}

bool BrowserSession::CloseBrowser() {
    return browser::form_close_browser(CurrentSession());
}

void BrowserSession::CountVideoPageRestartingWhenDue() {
    if (core_->pagesSinceStart.fetch_add(1) + 1 <= timings_.pagesPerBrowser) {
        return;
    }
    core_->pagesSinceStart.store(0);
    context_.AppendLog("浏览300个了，重启浏览器");
    CloseBrowser();
    form::PumpedDelay(timings_.restartCloseWait);
    const browser::BrowserId restarted = StartBrowser();
    form::PumpedDelay(timings_.restartStartWait);
    // A start slowed down by a busy machine must not leave the caller opening its page in
    // the closed browser: wait for the new page, within a bound.
    const auto readyBy = std::chrono::steady_clock::now() + timings_.restartReadyBound;
    while (restarted != 0 && core_->lastReady.load() != restarted &&
           std::chrono::steady_clock::now() < readyBy) {
        form::PumpedDelay(kReadyPoll);
    }
}

void BrowserSession::SetFrameHandler(browser::FrameHandler onFrame) {
    std::lock_guard lock(core_->frameMutex);
    core_->onFrame = std::move(onFrame);
}

bool BrowserSession::Embedded() const {
    return core_->embedded.load();
}

void BrowserSession::SetViewSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    core_->viewWidth.store(width);
    core_->viewHeight.store(height);
    input_.Post([core = core_, width, height] {
        if (core->embedded.load()) {
            browser::form_set_view_size(core->castSession.load(), width, height);
        }
    });
}

void BrowserSession::SendMouse(const browser::MouseInput& input) {
    input_.Post(
        [core = core_, input] { browser::form_input_mouse(core->castSession.load(), input); },
        input.action == browser::MouseAction::kMove);
}

void BrowserSession::SendKey(const browser::KeyInput& input) {
    input_.Post(
        [core = core_, input] { browser::form_input_key(core->castSession.load(), input); });
}

void BrowserSession::SendText(std::string text) {
    input_.Post([core = core_, text = std::move(text)] {
        browser::form_input_text(core->castSession.load(), text);
    });
}

void BrowserSession::FlushInput() {
    input_.Flush();
}

}  // namespace corvane::session
