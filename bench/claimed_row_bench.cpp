// What writing back by article id costs a download worker against writing by row number,
// in a list of 50,000 rows: the progress cell is written four times a second per download,
// so the usual write (the row is where it was claimed) must cost what a write by index
// does; after a reload the first write looks the row up once and the hint follows it.
//   BM_SetCellByIndex         the floor: FormModel::SetCell at a known index
//   BM_SetCellOfKeyHinted     ClaimedRow's write while its row has not moved
//   BM_SetCellOfKeyMoved      a write whose hint is stale: the row moved to the list's end
#include <benchmark/benchmark.h>

#include <string>

#include "form/app_context.h"
#include "form/list_vocabulary.h"
#include "tests/support/recording_ui_services.h"

namespace {

using namespace corvane;
namespace columns = form::download_columns;

constexpr form::ControlName kList = "超级列表框1";

std::string ArticleId(std::int64_t row) {
    return std::to_string(7000000000000000000LL + row);
}

void Fill(form::FormModel& form, std::int64_t rows) {
    for (std::int64_t row = 0; row < rows; ++row) {
        form.AppendNumberedRow(kList, {"", "视频标题 " + std::to_string(row), "v0abc",
                                       "https://p.example/c.jpg", ArticleId(row), "下载中"});
    }
}

void BM_SetCellByIndex(benchmark::State& state) {
    form::RecordingUiServices ui;
    form::AppContext context("/nonexistent", form::AppConfig{}, ui);
    Fill(context.Form(), state.range(0));
    const auto row = static_cast<std::size_t>(state.range(0) / 2);
    std::int64_t i = 0;
    for (auto _ : state) {
        context.Form().SetCell(kList, row, columns::kDownloadProgress, std::to_string(++i));
    }
}
BENCHMARK(BM_SetCellByIndex)->Arg(50000);

void BM_SetCellOfKeyHinted(benchmark::State& state) {
    form::RecordingUiServices ui;
    form::AppContext context("/nonexistent", form::AppConfig{}, ui);
    Fill(context.Form(), state.range(0));
    const auto row = static_cast<std::size_t>(state.range(0) / 2);
    const std::string key = ArticleId(state.range(0) / 2);
    std::int64_t i = 0;
    for (auto _ : state) {
        context.Form().SetCellOfKey(kList, columns::kArticleId, key, row,
                                    columns::kDownloadProgress, std::to_string(++i));
    }
}
BENCHMARK(BM_SetCellOfKeyHinted)->Arg(50000);

void BM_SetCellOfKeyMoved(benchmark::State& state) {
    form::RecordingUiServices ui;
    form::AppContext context("/nonexistent", form::AppConfig{}, ui);
    Fill(context.Form(), state.range(0));
    const std::string key = ArticleId(state.range(0) - 1);  // last row, hint at the first
    std::int64_t i = 0;
    for (auto _ : state) {
        context.Form().SetCellOfKey(kList, columns::kArticleId, key, 0, columns::kDownloadProgress,
                                    std::to_string(++i));
    }
}
BENCHMARK(BM_SetCellOfKeyMoved)->Arg(50000);

}  // namespace

BENCHMARK_MAIN();
