#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "collect/author_history_store.h"
#include "collect/site_watches.h"
#include "collect/visit_planner.h"
#include "form/app_context.h"
#include "form/site_change_notice.h"
#include "form/worker.h"
#include "session/browser_session.h"

namespace corvane::collect {

// Said once per run when kSilentAuthorLimit authors in a row had a page that loaded but
// never asked for its video list: the last one's page address takes the place of "{}".
inline constexpr int kSilentAuthorLimit = 3;
inline constexpr std::string_view kNoListAnswerNotice =
    "网站可能已改版：作者页 {} 已打开，但没有请求作品列表（连续 3 位作者）";
static_assert(kSilentAuthorLimit == 3, "kNoListAnswerNotice names the limit in its words");

// Waits of a visit that loads more videos by scrolling. The defaults are the program's;
// tests shorten them.
struct MonitorTimings {
    std::chrono::milliseconds afterScroll{500};  // after the scroll that asks for more
    std::chrono::milliseconds retryPause{2000};  // after each scroll that brought nothing yet
    int retryLimit = 30;                         // such retries in one visit, all steps together
    int maxLoadSteps = 1000;                     // 30 videos each: far beyond any author
    // After the pause, how long a list answer that reached the page may still take to be
    // read into the author's history.
    std::chrono::milliseconds listReadingBound{3000};
    // How long the author's page may take to show its cards, and how often the wait looks
    // whether the list has answered meanwhile.
    std::chrono::milliseconds loadBound{30000};
    std::chrono::milliseconds loadSlice{200};
};

// Where the monitor keeps what it learned of each author, below the program folder.
std::filesystem::path AuthorHistoryFolder(const std::filesystem::path& runFolder);

// Watches the authors of 编辑框_网址list: opens each author's video page in the browser,
// whose video-list answers the site watch turns into tasks, pass after pass, until
// stopped. 编辑框_监控位置 keeps the place, so a stop and a new start resume there.
// Every visit goes into the author's history (data/authors). With 选择框_按频率监控 ticked
// the monitor goes by that history instead of the list's order: each visit goes to the
// author a visit is worth most for now (visit_planner.h), rounds of as many visits as the
// list has authors.
class AuthorMonitor {
public:
    AuthorMonitor(form::AppContext& context, session::BrowserSession& browser, SiteWatches& watches,
                  MonitorTimings timings = {});

    // 按钮_开始, 按钮9 and 按钮4.
    void RegisterCommands();

    void OnStartStopButton();
    // Why a start would end at once; empty when the list names an author.
    std::string StartProblem() const;
    void DedupeAuthorList();
    void AddCurrentPageAuthor();

    bool Running() const { return slot_.Running(); }

private:
    void RunPasses();
    // One pass over the list; false when the list is empty or the worker of `generation`
    // was stopped. `silentAuthors` counts the authors in a row, over passes, whose page
    // loaded without a list answer.
    bool RunPass(int generation, int& silentAuthors);
    // One round of the order by posting rate; false as RunPass.
    bool RunPlannedRound(int generation, int& silentAuthors);
    // Registers the watch for a pass or round and shows its result; false when the list is
    // empty or the worker of `generation` was stopped.
    bool BeginPass(int generation, std::size_t count, bool& watching);
    // Visits one entry of the list: the log line, the page, `afterPage`, the pause, and what
    // the visit brought into the author's history.
    void VisitEntry(const std::string& entry, int generation, bool& watching, int& silentAuthors,
                    const std::function<void()>& afterPage);
    // The candidates of the order by posting rate, one per entry.
    std::vector<VisitCandidate> Candidates(const std::vector<std::string>& entries,
                                           std::int64_t now);
    void ShowUpcoming(const std::vector<std::string>& entries, std::int64_t now);
    // The author an entry names: its id, or the whole entry when it holds none (the visit
    // then opens the page of the entry as it stands). Keys the history and the tally.
    std::string AuthorKeyOf(const std::string& entry) const;
    // The day the estimate and the floor reckon with (config [monitor] DaySeconds).
    double DaySeconds() const;
    VisitPlan Plan() const;
    void RecordVisit(const std::string& authorKey, std::int64_t startedAt);
    // Registers the watch for this pass unless the worker of `generation` was stopped.
    bool WatchForPass(int generation, bool& watching);
    // Moves the watch to the browser's current page when that is no longer the watched one:
    // a browser started again mid-pass has new pages, and the old page's watch sees nothing.
    // True when the watch moved.
    bool FollowCurrentPage(int generation, bool& watching);
    // Removes the watch when `generation` is still the current one (-1: any).
    void EndWatch(int generation);
    // Opens the author's video page; true when a web page loaded there. `answersBefore`: the
    // list answers counted before the visit began.
    bool VisitAuthor(const std::string& address, std::uint64_t answersBefore);
    // After a visit: counts an author whose page loaded without a list answer, and says
    // so once kSilentAuthorLimit come in a row; an answer starts the count again.
    void NoteListAnswer(bool pageLoaded, bool answered, const std::string& address,
                        int& silentAuthors);
    void LoadMoreVideos();

    form::AppContext& context_;
    session::BrowserSession& browser_;
    SiteWatches& watches_;
    MonitorTimings timings_;
    form::SiteChangeNotice notice_;
    form::WorkerSlot slot_;
    // A stopped worker may still record its last visit while the next one starts.
    std::mutex historyMutex_;
    AuthorHistoryStore histories_;
    bool historyFailureSaid_ = false;
    // Seconds from one visit's start to the next one's, as measured: the order's floor
    // reckons with it.
    double secondsPerVisit_ = 0;
    // A stopped worker runs on until its next wait point, which may lie behind the next
    // pass's registration: every start and stop makes a new generation, and only the
    // current one may register or remove the watch.
    std::mutex watchMutex_;
    int generation_ = 0;
};

}  // namespace corvane::collect
