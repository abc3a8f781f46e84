// One pass of the app feed collector over a local 10-item answer with its waits at 0: the
// request to a loopback stand-in of the category stream, the parse of the answer and of
// each item, the ten reports to a loopback stand-in of the de-duplication service, the
// repeat checks (list and done marker) and the rows of 超级列表框2.
//   Pass/0        a list that starts empty for each pass
//   Pass/10000    a list already holding 10,000 rows: the repeat check walks them all
//   PassNoReports the same pass with the service unconfigured: request, parse and rows
//   ParseOnly     the answer and its ten items parsed, no network, no rows
// Every answer carries ten ids never seen before, so each pass adds ten rows.
// The stand-ins run in this process on loopback and take part of the machine's time.
// Run: build/bench/app_feed_bench [--benchmark_repetitions=3]
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <httplib.h>

#include "collect/app_feed_api.h"
#include "collect/app_feed_collector.h"
#include "dedup/dedup_service_report.h"
#include "form/app_context.h"
#include "form/control_names.h"
#include "net/curl_global.h"
#include "tests/support/feed_stand_ins.h"
#include "tests/support/local_http_server.h"
#include "tests/support/recording_ui_services.h"

namespace {

using namespace corvane;

constexpr int kItems = 10;

// An item about the size and shape of the stream's: a few hundred bytes of fields around
// the ones the collector reads, the cover nested.
std::string ItemText(long long id) {
    const std::string ids = std::to_string(id);
    return "{\"abstract\":\"一段不太长的视频简介，说明这个视频讲了什么。\",\"aggr_type\":1,"
           "\"behot_time\":1700000000,\"cell_type\":0,\"group_id\":" +
           ids + ",\"id\":" + ids + ",\"item_id\":" + ids +
           ",\"title\":\"一个相当普通的视频标题 第" + ids.substr(14) +
           "集\",\"video_id\":\"v0d00fg10000c" + ids.substr(10) +
           "\",\"video_duration\":212,\"share_url\":\"https://m.ixigua.test/" + ids +
           "/\",\"middle_image\":{\"height\":360,\"uri\":\"tos-cn-i-0004/" + ids +
           "\",\"url\":\"https://p3.test/img/tos-cn-i-0004/" + ids +
           "~tplv-crop_q75_640x360.jpeg\",\"width\":640},\"user_info\":{\"avatar_url\":"
           "\"https://p3.test/avatar.jpeg\",\"name\":\"某个作者\",\"user_id\":1234567890},"
           "\"read_count\":123456,\"digg_count\":2345,\"comment_count\":67}";
}

class StandIns {
public:
    StandIns() {
        feed_.Routes().Get(
            "/video/app/stream/v51/", [this](const httplib::Request&, httplib::Response& response) {
                const long long first = next_.fetch_add(kItems);
                std::vector<std::string> contents;
                for (int i = 0; i < kItems; ++i) {
                    contents.push_back(ItemText(first + i));
                }
                response.set_content(test_support::FeedAnswer(contents), "application/json");
            });
        dedup_.Routes().Post("/xigua", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{\"code\":0}", "application/json");
        });
        ok_ = feed_.Start() && dedup_.Start();
    }

    bool Ok() const { return ok_; }

    form::AppConfig Config(bool reports) const {
        form::AppConfig config;
        config.hosts.feedApiHost = "127.0.0.1:" + std::to_string(feed_.Port());
        if (reports) {
            config.hosts.dedupHost = "127.0.0.1";
            config.secrets.signingSalt = "benchsaltbenchsaltben2";
        }
        config.device = {"123456789012",    "98765432109",
                         "861234567890123", "0a1b2c3d4e5f6789",
                         "1700000000123",   "abcdefgh-1234-ijkl-5678-mnopqrstuvwx"};
        return config;
    }
    dedup::DedupReporter::PortMap ReportPorts() const {
        return [port = dedup_.Port()](int) { return port; };
    }

private:
    std::atomic<long long> next_{6900000000000000000LL};
    test_support::LocalHttpServer feed_;
    test_support::LocalHttpServer dedup_;
    bool ok_ = false;
};

StandIns& Servers() {
    static net::CurlGlobal curl;
    static StandIns standIns;
    return standIns;
}

std::filesystem::path FreshFolder() {
    char pattern[] = "/tmp/corvane-feed-bench-XXXXXX";
    return ::mkdtemp(pattern);
}

void RunPasses(benchmark::State& state, bool reports) {
    StandIns& servers = Servers();
    if (!servers.Ok()) {
        state.SkipWithError("the stand-ins did not start");
        return;
    }
    const auto heldRows = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path run = FreshFolder();
    form::RecordingUiServices ui;
    form::AppContext context(run, servers.Config(reports), ui);
    dedup::DedupReporter reporter(context, {}, servers.ReportPorts());
    collect::AppFeedCollector collector(context, reporter, {{}, {}});
    form::FormModel& form = context.Form();
    const auto fill = [&] {
        form.ClearRows(form::controls::kFeedList);
        for (std::size_t row = 0; row < heldRows; ++row) {
            form.AppendNumberedRow(form::controls::kFeedList,
                                   {"", "已有的视频", "v0", "https://p3.test/c.jpeg",
                                    std::to_string(7000000000000000000LL + row)});
        }
    };
    fill();
    long long added = 0;
    for (auto _ : state) {
        const collect::FeedPassResult result = collector.RunPass("xg_tv_slide");
        added += result.added;
        if (result.added != kItems) {
            state.SkipWithError("a pass did not add its ten rows");
            break;
        }
        state.PauseTiming();
        fill();
        state.ResumeTiming();
    }
    state.counters["rows/pass"] =
        benchmark::Counter(static_cast<double>(added) / static_cast<double>(state.iterations()));
    std::filesystem::remove_all(run);
}

void BM_Pass(benchmark::State& state) {
    RunPasses(state, true);
}

void BM_PassNoReports(benchmark::State& state) {
    RunPasses(state, false);
}

void BM_ParseOnly(benchmark::State& state) {
    std::vector<std::string> contents;
    for (int i = 0; i < kItems; ++i) {
        contents.push_back(ItemText(6900000000000000000LL + i));
    }
    const std::string answer = test_support::FeedAnswer(contents);
    for (auto _ : state) {
        for (const std::string& content : collect::FeedContentsOf(answer)) {
            benchmark::DoNotOptimize(collect::ReadFeedItem(content));
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(answer.size()));
}

BENCHMARK(BM_Pass)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PassNoReports)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
