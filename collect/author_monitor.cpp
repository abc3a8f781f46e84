#include "collect/author_monitor.h"

#include <algorithm>
#include <string>

#include "collect/author_list.h"
#include "form/control_names.h"
#include "form/pumped_delay.h"
#include "form/start_stop_button.h"
#include "tasks/media_address.h"
#include "util/stop_state.h"
#include "util/text.h"

namespace corvane::collect {

namespace {

constexpr form::ControlName kStartButton = "按钮_开始";
constexpr form::ControlName kAuthorList = "编辑框_网址list";
constexpr form::ControlName kListLabel = "标签1监控作者列表";
constexpr form::ControlName kPositionBox = "编辑框_监控位置";
constexpr form::ControlName kPauseBox = "编辑框1账号间隔";
constexpr form::ControlName kLoadAllChoice = "单选框_监控所有";
using form::controls::kStatusBar;
constexpr form::ControlName kAddressBox = "编辑框_网址";
constexpr std::string_view kStartText = "开始监控";
constexpr std::string_view kStopText = "停止监控";
constexpr std::string_view kLoadedMark = "HorizontalFeedCard";
constexpr long long kScrollDistance = 88888;

}  // namespace

AuthorMonitor::AuthorMonitor(form::AppContext& context, session::BrowserSession& browser,
                             SiteWatches& watches, MonitorTimings timings)
    : context_(context),
      browser_(browser),
      watches_(watches),
      timings_(timings),
      notice_(context) {}

void AuthorMonitor::RegisterCommands() {
    form::FormModel& form = context_.Form();
    form.SetCommand(kStartButton, [this] { OnStartStopButton(); });
    form.SetCommand(form::controls::kDedupeAuthorListButton, [this] { DedupeAuthorList(); });
    form.SetCommand(form::controls::kMonitorThisAuthorButton, [this] { AddCurrentPageAuthor(); });
}

void AuthorMonitor::OnStartStopButton() {
    form::FormModel& form = context_.Form();
    if (form.Text(kStartButton) == kStartText) {
        context_.AppendLog(std::string(kStartText));
    }
    const form::StartStopClick click =
        form::ClickStartStopButton(context_, kStartButton, kStartText, kStopText, slot_,
                                   [this](std::uint32_t) { RunPasses(); });
    if (click.stopped) {
        EndWatch(-1);
    }
}

void AuthorMonitor::DedupeAuthorList() {
    form::FormModel& form = context_.Form();
    form.SetText(kAuthorList, util::DedupeItems(form.Text(kAuthorList), "\r\n"));
}

void AuthorMonitor::AddCurrentPageAuthor() {
    form::FormModel& form = context_.Form();
    const std::string id =
        AuthorIdOf(form.Text(kAddressBox) + "/", context_.Config().hosts.siteDomain);
    if (id.empty()) {
        return;
    }
    std::string list = form.Text(kAuthorList);
    // After 按钮9 or typing the last line has no line end: the id would join that author.
    if (!list.empty() && !list.ends_with("\r\n")) {
        list += "\r\n";
    }
    form.SetText(kAuthorList, list + id + "\r\n");
}

void AuthorMonitor::RunPasses() {
    int generation = 0;
    {
        std::lock_guard lock(watchMutex_);
        generation = ++generation_;
    }
    // However the worker ends (a stop unwinds it from a wait point), its watch goes too.
    struct WatchEnd {
        AuthorMonitor& monitor;
        int generation;
        ~WatchEnd() {
            // Runs while a stop unwinds the worker: the kit's calls must neither throw
            // here nor be cut short.
            const util::StopExemption exempt;
            try {
                monitor.EndWatch(generation);
            } catch (...) {
            }
        }
    } watchEnd{*this, generation};
    notice_.NewRun();
    int silentAuthors = 0;
    while (RunPass(generation, silentAuthors)) {
    }
}

bool AuthorMonitor::WatchForPass(int generation, bool& watching) {
    std::lock_guard lock(watchMutex_);
    if (generation != generation_) {
        return false;
    }
    watching = watches_.WatchAuthorList(browser_.CurrentSession());
    return true;
}

void AuthorMonitor::EndWatch(int generation) {
    std::lock_guard lock(watchMutex_);
    if (generation == -1) {
        ++generation_;  // the stop click: the running worker may not register again
    } else if (generation != generation_) {
        return;
    }
    watches_.UnwatchAuthorList();
}

bool AuthorMonitor::RunPass(int generation, int& silentAuthors) {
    form::FormModel& form = context_.Form();
    const std::vector<std::string> entries = AuthorEntries(form.Text(kAuthorList));
    const int count = static_cast<int>(entries.size());
    form.SetText(kListLabel, "监控作者列表数量：" + std::to_string(count));
    if (count == 0) {
        context_.Ui().ShowMessage("作者列表为空");
        return false;
    }
    bool watching = false;
    if (!WatchForPass(generation, watching)) {
        return false;
    }
    // What the run said of the site stays in view while the watch itself works.
    if (!(watching && notice_.Said())) {
        form.SetText(kStatusBar, std::string("fuwu:") + (watching ? "真" : "假"));
    }

    for (int i = 1; i <= count; ++i) {
        form.SetProgress(form::controls::kMonitorProgress, i * 100 / count);
        if (i < util::LeadingInteger(form.Text(kPositionBox))) {
            continue;
        }
        const std::string& entry = entries[static_cast<std::size_t>(i - 1)];
        context_.AppendLog("开始监控：" + entry);
        const std::string id = AuthorIdOf(entry, context_.Config().hosts.siteDomain);
        const std::string address =
            AuthorVideoPageAddress(context_.Config().hosts.siteHost, id.empty() ? entry : id);
        const std::uint64_t answersBefore = watches_.AuthorListAnswers();
        const bool loaded = VisitAuthor(address);
        form.SetText(kPositionBox, std::to_string(i));
        form::PumpedDelay(
            std::chrono::milliseconds(std::max(0LL, util::LeadingInteger(form.Text(kPauseBox)))));
        // Judged after the pause, which gives a late answer its time. Without the watch no
        // answer can be seen, and that is not the site's doing.
        if (watching) {
            NoteListAnswer(loaded, watches_.AuthorListAnswers() != answersBefore, address,
                           silentAuthors);
        }
    }
    form.SetText(kPositionBox, "1");
    return true;
}

bool AuthorMonitor::VisitAuthor(const std::string& address) {
    if (!browser_.Navigate(address)) {
        return false;
    }
    browser_.WaitLoaded(kLoadedMark);
    // Not the browser's own error page: a page of the site is there.
    const bool loaded = browser_.IsLoaded() && tasks::IsWebAddress(browser_.PageAddress());
    if (context_.Form().Checked(kLoadAllChoice)) {
        LoadMoreVideos();
    }
    return loaded;
}

void AuthorMonitor::NoteListAnswer(bool pageLoaded, bool answered, const std::string& address,
                                   int& silentAuthors) {
    if (answered) {
        silentAuthors = 0;
        return;
    }
    if (!pageLoaded) {
        return;
    }
    if (++silentAuthors >= kSilentAuthorLimit) {
        notice_.Say(form::SiteChangeText(kNoListAnswerNotice, address));
    }
}

// Each scroll to the end makes the page ask for its next 30 videos. A step that brought
// nothing within the visit's retries means the author has no more.
void AuthorMonitor::LoadMoreVideos() {
    int retries = 0;
    for (int step = 0; step < timings_.maxLoadSteps; ++step) {
        const std::string before = browser_.PageDigest();
        browser_.ScrollBy(kScrollDistance, 0);
        form::PumpedDelay(timings_.afterScroll);
        bool grew = browser_.PageDigest() != before;
        while (!grew && retries <= timings_.retryLimit) {
            browser_.ScrollBy(kScrollDistance, 0);
            form::PumpedDelay(timings_.retryPause);
            ++retries;
            grew = browser_.PageDigest() != before;
        }
        if (!grew) {
            return;
        }
    }
}

}  // namespace corvane::collect
