// One scheduler pass over a list with nothing waiting (every row done, a look-alike or
// failed): what the scheduler costs every 5 seconds while the queue is finished.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "form/app_context.h"
#include "tasks/disk_guard.h"
#include "tasks/download_scheduler.h"
#include "tests/support/recording_ui_services.h"

namespace {

using namespace corvane;

// The table is filled before the timed loop, so only RunPass is measured. The callback stands
// where a download would be started and only counts its calls, so no download runs here.
void BM_PassWithNothingWaiting(benchmark::State& state) {
    form::RecordingUiServices ui;
    form::AppContext context("/nonexistent", form::AppConfig{}, ui);
    tasks::DownloadActivity activity;
    tasks::DiskGuard guard(context, activity);
    std::size_t started = 0;
    tasks::DownloadScheduler scheduler(context, activity, guard,
                                       {"超级列表框1", "按钮_下载", "标签_下载提示", true, true},
                                       [&started](tasks::ClaimedDownload) {
                                           ++started;
                                           return std::optional<std::string>();
                                       });
    // The rows take the three words in turn: of 100,000 rows, 33,334 hold the first and 33,333
    // each of the others.
    const char* words[] = {"完成", "雷同", "失败"};
    for (std::int64_t row = 0; row < state.range(0); ++row) {
        context.Form().AppendNumberedRow(
            "超级列表框1",
            {"", "视频标题 " + std::to_string(row), "v0abc", "https://p.example/c.jpg",
             std::to_string(6900000000000000000LL + row), words[row % 3]});
    }
    for (auto _ : state) {
        scheduler.RunPass();
    }
    // A started row would mean the pass did more than look through finished rows, and its time
    // would not be the one wanted.
    if (started != 0) {
        state.SkipWithError("a row was started");
    }
    // Counts rows, not passes, so the reported items per second stay comparable if the row count
    // changes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_PassWithNothingWaiting)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
