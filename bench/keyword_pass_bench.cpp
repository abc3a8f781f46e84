// One pass of the keyword monitor (按钮_监控关键词) over a local search page of 30 new
// cards, with every pause at 0, against the browser work such a pass cannot avoid, timed
// alone in the same iteration: loading the page and reading it, its scrolls, and loading
// the 30 video pages until each shows its media id. Real headless Chromium, local HTTPS
// site on 127.0.0.1.
//   pass_ms   click to the pass's last log line ("此搜索页任务索引完成")
//   alone_ms  the same browser work done directly through the session
//   ratio     pass_ms / alone_ms, per iteration, averaged
// Run: build/bench/keyword_pass_bench [--benchmark_repetitions=3]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "browser/browser_kit.h"
#include "collect/collectors.h"
#include "tests/support/log_lines.h"
#include "tests/support/page_card_site.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/session_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCardsPerPage = 30;
constexpr int kScrolls = 3;
constexpr form::ControlName kKeywordButton = "按钮_监控关键词";
constexpr std::string_view kPassEnd = "此搜索页任务索引完成";

struct Rig {
    session::testing::SecureTestSite& site;
    test_support::PageCardSite& pages;
    form::AppContext& context;
    session::BrowserSession& session;
    collect::Collectors& collectors;
    form::LogLines& log;
};
Rig* g_rig = nullptr;

bool WaitFor(const auto& condition, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(100us);
    }
    return true;
}

std::string CardId(int round, int card) {
    return std::to_string(7800000000000000000LL + round * 1000LL + card);
}

// A keyword page of 30 cards that no earlier round has seen.
std::string NewPage(const std::string& name, int round) {
    std::string cards;
    for (int i = 0; i < kCardsPerPage; ++i) {
        const std::string id = CardId(round, i);
        cards += test_support::KeywordPageCard(
            {id, "王者<em>荣耀</em>" + id, "作者" + std::to_string(i % 7), "3天前", "12万",
             "https://p3.test/img/" + id + "~tplv-xg-center-qs:480:270:q80.webp", "03:12"});
    }
    g_rig->pages.SetPage(name, test_support::CardPage(cards));
    return g_rig->site.Url("/pages/" + name);
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// A browser just started may still be settling its first page: the rounds measure one
// that has shown a page already.
bool WarmUp() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        g_rig->session.Navigate(NewPage("warm", 0));
        if (g_rig->session.WaitLoaded("HorizontalFeedCard", 10s)) {
            return true;
        }
    }
    return false;
}

// What the pass cannot do without: the browser's own work, with nothing in between.
bool BrowserWorkAlone(int round, double& seconds) {
    session::BrowserSession& session = g_rig->session;
    const std::string address = NewPage("alone", round);
    const auto start = Clock::now();
    session.Navigate(address);
    if (!session.WaitLoaded({}, 30s) || session.PageHtml().empty()) {
        std::fprintf(stderr, "the search page did not load\n");
        return false;
    }
    for (int i = 0; i < kScrolls; ++i) {
        session.ScrollBy(8000, 1);
    }
    for (int i = 0; i < kCardsPerPage; ++i) {
        const std::string target = g_rig->site.Url("/" + CardId(round, i));
        session.Navigate(target);
        // As the reader does: the address changes when the page commits, its HTML may
        // follow a moment later.
        const bool shown = WaitFor(
            [&] {
                return session.PageAddress() == target &&
                       session.PageHtml().find("video_id") != std::string::npos;
            },
            30s);
        if (!shown) {
            std::fprintf(stderr, "video page %d not shown: %s\n", i, session.PageAddress().c_str());
            return false;
        }
    }
    seconds = Seconds(Clock::now() - start);
    return true;
}

bool KeywordPass(int round, double& seconds) {
    form::FormModel& form = g_rig->context.Form();
    form.SetText("编辑框_关键词页面", NewPage("pass", round));
    const int passesBefore = g_rig->log.Count(kPassEnd);
    const std::size_t rowsBefore = form.RowCount("超级列表框1");
    const auto start = Clock::now();
    form.Click(kKeywordButton);
    const bool ended = WaitFor([&] { return g_rig->log.Count(kPassEnd) > passesBefore; }, 120s);
    seconds = Seconds(Clock::now() - start);
    form.Click(kKeywordButton);
    WaitFor([] { return !g_rig->collectors.KeywordMonitor().Running(); }, 30s);
    return ended && form.RowCount("超级列表框1") == rowsBefore + kCardsPerPage;
}

void BM_KeywordPass(benchmark::State& state) {
    static int round = 0;
    double passTotal = 0;
    double aloneTotal = 0;
    double ratioTotal = 0;
    for (auto _ : state) {
        double alone = 0;
        double pass = 0;
        ++round;
        if (!BrowserWorkAlone(round, alone)) {
            state.SkipWithError("the browser work alone did not finish");
            return;
        }
        ++round;
        if (!KeywordPass(round, pass)) {
            state.SkipWithError("the keyword pass did not queue its 30 cards");
            return;
        }
        state.SetIterationTime(pass);
        std::fprintf(stderr, "round: alone %.0f ms, pass %.0f ms\n", alone * 1000, pass * 1000);
        passTotal += pass;
        aloneTotal += alone;
        ratioTotal += pass / alone;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pass_ms"] = passTotal / n * 1000;
    state.counters["alone_ms"] = aloneTotal / n * 1000;
    state.counters["ratio"] = ratioTotal / n;
}
BENCHMARK(BM_KeywordPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    test_support::PageCardSite pages;
    session::testing::SecureTestSite site;
    pages.AddRoutes(site.Routes());
    if (!site.Start()) {
        std::fprintf(stderr, "the local site did not start\n");
        return 1;
    }
    test_support::TempDir runFolder("corvane-keyword-bench");
    form::RecordingUiServices ui;
    form::AppContext context(runFolder.Path(), site.Config(), ui);
    form::FormModel& form = context.Form();
    // Every pause at 0; the bound on a page still loading stays the program's. No
    // browser restart in the middle of a measurement.
    session::SessionTimings sessionTimings;
    sessionTimings.pagesPerBrowser = 1'000'000;
    collect::PageCollectorTimings timings;
    timings.scraper.searchTitlePause = 0ms;
    timings.scraper.keywordTitlePause = 0ms;
    timings.scraper.videoPage.addressRetry = 0ms;
    timings.scraper.videoPage.addressRetryLimit = 1'000'000;
    timings.scraper.videoPage.readPause = 0ms;
    timings.monitor.afterNavigate = 0ms;
    timings.monitor.afterScroll = 0ms;
    form.SetText("编辑框2视频间隔", "0");
    form.SetText("编辑框_关键词监控深度", std::to_string(kScrolls));
    form.SetText("编辑框_关键词刷新间隔秒", "600");
    form.SetChecked("选择框_输出日志", true);
    form.SetChecked("选择框_无界面", true);

    int rc = 1;
    {
        session::BrowserSession session(context, sessionTimings);
        session.Initialise();
        tasks::TaskStore store(context, tasks::AdmissionServices{});
        dedup::DedupReporter reporter(context);
        collect::Collectors collectors(context, session, store, reporter, collect::MonitorTimings{},
                                       timings);
        collectors.RegisterCommands();
        form::LogLines log(form);
        Rig rig{site, pages, context, session, collectors, log};
        g_rig = &rig;
        if (session.StartBrowser() == 0 ||
            !WaitFor([&] { return session.CurrentSession() != 0; }, 30s)) {
            std::fprintf(stderr, "browser start failed: %s\n",
                         form.Text("标签_浏览器提示").c_str());
        } else if (!WarmUp()) {
            std::fprintf(stderr, "the browser never showed a page\n");
        } else {
            benchmark::RunSpecifiedBenchmarks();
            rc = 0;
        }
        browser::form_close_browsers();
    }
    benchmark::Shutdown();
    return rc;
}
