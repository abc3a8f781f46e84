#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "collect/app_feed_api.h"
#include "dedup/dedup_service_report.h"
#include "form/app_context.h"
#include "form/site_change_notice.h"
#include "form/worker_group.h"

namespace corvane::collect {

// The collector's waits. The defaults are the program's; tests and benchmarks shorten them.
struct AppFeedTimings {
    std::chrono::milliseconds afterRow{200};
    std::chrono::milliseconds betweenPasses{4000};
};

// What became of the items of one pass.
struct FeedPassResult {
    int items = 0;    // elements of the answer's `data` array, each one reported
    int added = 0;    // rows appended to 超级列表框2
    int repeats = 0;  // left out: already a row of 超级列表框2 or already downloaded
};

// 按钮_开始采集 on the page "批量类目下载（推荐）": reads the category feed of the app over
// plain HTTP, pass after pass, and appends its videos to 超级列表框2, where the feed list's
// scheduler downloads them. No browser is involved.
class AppFeedCollector {
public:
    AppFeedCollector(form::AppContext& context, dedup::DedupReporter& reporter,
                     AppFeedTimings timings = {});
    // Stops its workers and waits (bounded) until they are gone. The program never gets
    // here, it ends at once; a collector that goes away earlier, as in tests, must not
    // leave a worker appending rows through freed state.
    ~AppFeedCollector();
    AppFeedCollector(const AppFeedCollector&) = delete;
    AppFeedCollector& operator=(const AppFeedCollector&) = delete;

    void RegisterCommands();

    // "开始采集" / "停止采集". The category of 组合框1 is read at the start only.
    void OnButton();
    // Why a click on 按钮_开始采集 would start nothing now; empty when it would start.
    std::string StartProblem() const;

    // One request and its items, on the calling thread; the wait after each added row
    // included, the wait before the next pass not. An answer without its `data` array is
    // said (kFeedWithoutDataNotice) once per start of the collector.
    FeedPassResult RunPass(std::string_view categoryCode);

    // True while a worker the button started has not ended, a stopped one included.
    bool Running() const { return workers_.AnyRunning(); }

private:
    void Run(const std::string& categoryCode);
    // Appends the item unless it is incomplete or a repeat; true when it did.
    bool AddRow(const FeedItem& item, FeedPassResult& result);

    form::AppContext& context_;
    dedup::DedupReporter& reporter_;
    AppFeedTimings timings_;
    form::SiteChangeNotice notice_;
    // Every worker the button started and not yet seen ended: a stopped one runs on to
    // its next wait point while its successor may already run.
    form::WorkerGroup workers_;
    // A stopped worker may still finish the row it is at while a new start begins its
    // first pass: the look for a repeat and the append are one step between the two.
    std::mutex appendMutex_;
};

}  // namespace corvane::collect
