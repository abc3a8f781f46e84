#include "collect/author_monitor.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "collect/author_list.h"
#include "form/control_names.h"
#include "form/pumped_delay.h"
#include "form/start_stop_button.h"
#include "session/browser_required.h"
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
constexpr form::ControlName kByRateChoice = "选择框_按频率监控";
constexpr form::ControlName kUpcomingLabel = "标签_监控预告";
constexpr std::size_t kUpcomingShown = 5;
constexpr std::size_t kUpcomingLookahead = 60;

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "（约 2.5 个/天）", or "（新作者）" for one never visited.
std::string UpcomingRateText(const VisitCandidate& author, double daySeconds) {
    if (!author.lastVisit) {
        return "（新作者）";
    }
    const double perDay = author.ratePerSecond * daySeconds;
    if (perDay < 0.1) {
        return "（不到 0.1 个/天）";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", perDay);
    return std::string("（约 ") + text + " 个/天）";
}

}  // namespace

std::filesystem::path AuthorHistoryFolder(const std::filesystem::path& runFolder) {
    return runFolder / "data" / "authors";
}

AuthorMonitor::AuthorMonitor(form::AppContext& context, session::BrowserSession& browser,
                             SiteWatches& watches, MonitorTimings timings)
    : context_(context),
      browser_(browser),
      watches_(watches),
      timings_(timings),
      notice_(context),
      histories_(AuthorHistoryFolder(context.RunFolder())) {}

void AuthorMonitor::RegisterCommands() {
    form::FormModel& form = context_.Form();
    form.SetCommand(kStartButton, [this] { OnStartStopButton(); });
    form.SetCommand(form::controls::kDedupeAuthorListButton, [this] { DedupeAuthorList(); });
    form.SetCommand(form::controls::kMonitorThisAuthorButton, [this] { AddCurrentPageAuthor(); });
}

void AuthorMonitor::OnStartStopButton() {
    form::FormModel& form = context_.Form();
    if (form.Text(kStartButton) == kStartText) {
        if (!session::BrowserAvailableOrSaySo(context_, browser_)) {
            return;
        }
        context_.AppendLog(std::string(kStartText));
    }
    const form::StartStopClick click =
        form::ClickStartStopButton(context_, kStartButton, kStartText, kStopText, slot_,
                                   [this](std::uint32_t) { RunPasses(); });
    if (click.stopped) {
        EndWatch(-1);
    }
}

std::string AuthorMonitor::StartProblem() const {
    return AuthorEntries(context_.Form().Text(kAuthorList)).empty() ? "作者列表为空" : "";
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
    // The order is read at every pass or round, so ticking the box takes effect at the next.
    while (context_.Form().Checked(kByRateChoice) ? RunPlannedRound(generation, silentAuthors)
                                                  : RunPass(generation, silentAuthors)) {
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

bool AuthorMonitor::FollowCurrentPage(int generation, bool& watching) {
    std::lock_guard lock(watchMutex_);
    if (generation != generation_) {
        return false;
    }
    const browser::SessionId current = browser_.CurrentSession();
    if (current == 0 || current == watches_.WatchedAuthorListPage()) {
        return false;
    }
    watching = watches_.WatchAuthorList(current);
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

bool AuthorMonitor::BeginPass(int generation, std::size_t count, bool& watching) {
    form::FormModel& form = context_.Form();
    form.SetText(kListLabel, "监控作者列表数量：" + std::to_string(count));
    if (count == 0) {
        context_.Ui().ShowMessage("作者列表为空");
        return false;
    }
    if (!WatchForPass(generation, watching)) {
        return false;
    }
    // What the run said of the site stays in view while the watch itself works.
    if (!(watching && notice_.Said())) {
        form.SetText(kStatusBar, std::string("fuwu:") + (watching ? "真" : "假"));
    }
    return true;
}

bool AuthorMonitor::RunPass(int generation, int& silentAuthors) {
    form::FormModel& form = context_.Form();
    const std::vector<std::string> entries = AuthorEntries(form.Text(kAuthorList));
    const int count = static_cast<int>(entries.size());
    bool watching = false;
    if (!BeginPass(generation, entries.size(), watching)) {
        return false;
    }
    form.SetText(kUpcomingLabel, "");
    for (int i = 1; i <= count; ++i) {
        form.SetProgress(form::controls::kMonitorProgress, i * 100 / count);
        if (i < util::LeadingInteger(form.Text(kPositionBox))) {
            continue;
        }
        VisitEntry(entries[static_cast<std::size_t>(i - 1)], generation, watching, silentAuthors,
                   [&] { form.SetText(kPositionBox, std::to_string(i)); });
    }
    form.SetText(kPositionBox, "1");
    return true;
}

bool AuthorMonitor::RunPlannedRound(int generation, int& silentAuthors) {
    form::FormModel& form = context_.Form();
    std::vector<std::string> entries = AuthorEntries(form.Text(kAuthorList));
    bool watching = false;
    if (!BeginPass(generation, entries.size(), watching)) {
        return false;
    }
    // A round is as many visits as the list has authors: what a pass in list order costs.
    for (std::size_t visit = 1; visit <= entries.size(); ++visit) {
        form.SetProgress(form::controls::kMonitorProgress,
                         static_cast<int>(visit * 100 / entries.size()));
        const std::int64_t now = NowSeconds();
        const std::optional<std::size_t> next =
            ChooseNextVisit(Candidates(entries, now), now, secondsPerVisit_, Plan());
        VisitEntry(entries[*next], generation, watching, silentAuthors, [] {});
        // The list is read again at every visit, as in list order at every pass.
        entries = AuthorEntries(form.Text(kAuthorList));
        if (entries.empty()) {
            form.SetText(kListLabel, "监控作者列表数量：0");
            context_.Ui().ShowMessage("作者列表为空");
            return false;
        }
        ShowUpcoming(entries, NowSeconds());
        if (!form.Checked(kByRateChoice)) {
            break;  // back to list order from the next pass on
        }
    }
    return true;
}

void AuthorMonitor::VisitEntry(const std::string& entry, int generation, bool& watching,
                               int& silentAuthors, const std::function<void()>& afterPage) {
    form::FormModel& form = context_.Form();
    context_.AppendLog("开始监控：" + entry);
    FollowCurrentPage(generation, watching);
    const std::string authorKey = AuthorKeyOf(entry);
    const std::string address = AuthorVideoPageAddress(context_.Config().hosts.siteHost, authorKey);
    const std::uint64_t answersBefore = watches_.AuthorListAnswers();
    watches_.AuthorListTally().Begin(authorKey);
    const std::int64_t startedAt = NowSeconds();
    const auto started = std::chrono::steady_clock::now();
    session::PageTurns::Turn turn = browser_.TakePage();
    bool loaded = VisitAuthor(address, answersBefore);
    // A browser that came back during the visit had its page before the watch did: the
    // answer went by unread, so the visit is made again on the watched page.
    if (FollowCurrentPage(generation, watching) && watching) {
        loaded = VisitAuthor(address, answersBefore);
    }
    // From here the visit counts, also when a stop ends the pause: its answers are in.
    struct Recorder {
        AuthorMonitor& monitor;
        const std::string& authorKey;
        std::int64_t startedAt;
        ~Recorder() {
            const util::StopExemption exempt;
            try {
                monitor.RecordVisit(authorKey, startedAt);
            } catch (...) {
            }
        }
    } recorder{*this, authorKey, startedAt};
    afterPage();
    const auto pauseEnds =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(std::max(0LL, util::LeadingInteger(form.Text(kPauseBox))));
    // The page stays the author's until its list answered and was read, or the pause is
    // over: an answer that comes late still finds the author's page. Others may use the
    // page for the rest of the pause.
    while (
        std::chrono::steady_clock::now() < pauseEnds &&
        (watches_.AuthorListAnswers() == answersBefore || watches_.AuthorListTally().Reading())) {
        form::PumpedDelay(std::chrono::milliseconds(20));
    }
    turn.Release();
    form::PumpedDelay(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
        pauseEnds - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{})));
    // With no pause at all, the visit's answers may still be on their way into admission.
    const auto readingEnds = std::chrono::steady_clock::now() + timings_.listReadingBound;
    while (watches_.AuthorListTally().Reading() && std::chrono::steady_clock::now() < readingEnds) {
        form::PumpedDelay(std::chrono::milliseconds(20));
    }
    // Judged after the pause, which gives a late answer its time. Without the watch no
    // answer can be seen, and that is not the site's doing.
    if (watching) {
        NoteListAnswer(loaded, watches_.AuthorListAnswers() != answersBefore, address,
                       silentAuthors);
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    secondsPerVisit_ = secondsPerVisit_ == 0 ? took : 0.8 * secondsPerVisit_ + 0.2 * took;
}

std::string AuthorMonitor::AuthorKeyOf(const std::string& entry) const {
    std::string id = AuthorIdOf(entry, context_.Config().hosts.siteDomain);
    return id.empty() ? entry : id;
}

double AuthorMonitor::DaySeconds() const {
    return static_cast<double>(context_.Config().monitor.daySeconds);
}

VisitPlan AuthorMonitor::Plan() const {
    VisitPlan plan;
    plan.longestGapSeconds = context_.Config().monitor.daySeconds;
    return plan;
}

std::vector<VisitCandidate> AuthorMonitor::Candidates(const std::vector<std::string>& entries,
                                                      std::int64_t now) {
    const RateModel model = RateModelForDay(DaySeconds());
    std::vector<VisitCandidate> candidates;
    candidates.reserve(entries.size());
    std::lock_guard lock(historyMutex_);
    for (const std::string& entry : entries) {
        const AuthorHistory& history = histories_.Get(AuthorKeyOf(entry));
        candidates.push_back({history.LastVisit(), EstimatePostingRate(history, now, model)});
    }
    return candidates;
}

void AuthorMonitor::ShowUpcoming(const std::vector<std::string>& entries, std::int64_t now) {
    const std::vector<VisitCandidate> candidates = Candidates(entries, now);
    // A busy author comes again and again among the next visits: each is named once, in
    // the order of its first coming.
    std::vector<std::size_t> named;
    for (std::size_t index :
         UpcomingVisits(candidates, now, secondsPerVisit_, kUpcomingLookahead, Plan())) {
        if (std::find(named.begin(), named.end(), index) == named.end()) {
            named.push_back(index);
        }
        if (named.size() == kUpcomingShown) {
            break;
        }
    }
    std::string text = "接下来：";
    for (std::size_t i = 0; i < named.size(); ++i) {
        text += (i ? "、" : "") + AuthorKeyOf(entries[named[i]]) +
                UpcomingRateText(candidates[named[i]], DaySeconds());
    }
    context_.Form().SetText(kUpcomingLabel, text);
}

void AuthorMonitor::RecordVisit(const std::string& authorKey, std::int64_t startedAt) {
    VisitTally::Result result = watches_.AuthorListTally().Take();
    AuthorVisit visit;
    visit.at = startedAt;
    visit.answered = result.answers > 0 || result.read > 0;
    visit.newVideos = result.newVideos;
    for (std::int64_t time : result.publishTimes) {
        visit.newestPublished = std::max(visit.newestPublished, time);
    }
    std::lock_guard lock(historyMutex_);
    if (!histories_.Record(authorKey, visit, result.publishTimes) && !historyFailureSaid_) {
        historyFailureSaid_ = true;
        context_.AppendLog("作者监控记录写入失败：" +
                           AuthorHistoryFile(histories_.Folder(), authorKey).string());
    }
}

bool AuthorMonitor::VisitAuthor(const std::string& address, std::uint64_t answersBefore) {
    if (!browser_.Navigate(address)) {
        return false;
    }
    // The cards show once the list has answered; an author without videos never shows one.
    // Waiting out the whole bound for them cost each such visit 30 seconds: a list answer
    // that was read ends the wait as well.
    const auto loadEnds = std::chrono::steady_clock::now() + timings_.loadBound;
    while (!browser_.WaitLoaded(kLoadedMark, timings_.loadSlice) &&
           std::chrono::steady_clock::now() < loadEnds && browser_.HasLiveBrowser()) {
        if (watches_.AuthorListAnswers() != answersBefore &&
            !watches_.AuthorListTally().Reading()) {
            break;
        }
    }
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
