// How soon a newly published video is queued, with the author monitor visiting its
// authors in list order and in the order of their posting rates (选择框_按频率监控), in one
// run of the whole program: the real main window shown (offscreen platform) over the
// program's own start-up (app::Application), a headless Chromium started with 按钮3, the
// monitor started with 按钮_开始 through the form, 编辑框1账号间隔 = "0", against stand-in
// author pages on a local HTTPS site (127.0.0.1) whose authors publish in compressed time.
//
// The authors (ids 1001 on) follow the stand-in's seeded publishing schedules: log-normal
// rates, half below one video a compressed week, the top 1% several a day, a few stopping
// or beginning partway, each with some videos out already. Each order gets a fresh run
// folder, window and browser, and a fresh copy of the same schedules shifted to begin when
// its run does; the authors publish for --minutes, then the monitor runs on (at most
// --drain seconds) until what they published is queued.
//
// Delay of a video: from its publish time until its row is added to 超级列表框1. Counted
// are the videos published after the warm-up, which ends once every author was visited
// (the first round, whatever the order); a video not queued when the run ends counts as
// missed. Per order: videos, mean and 90th-percentile delay, the longest gap between two
// visits of one author (from the stand-in's log of list requests) and the visits made.
//
// Until the window has 选择框_按频率监控 the second run simply goes in list order too;
// the bench says so. The program is told the stand-in's day ([monitor] DaySeconds), so the
// rate estimate's prior and decay and the floor of one visit a day reckon in it; a day of
// 480 s gives 200 authors with no pause about eight rounds a day, as a real day gives 1,000
// authors at the default pause of 10 s.
//
//   author_order_window_bench [--minutes 6] [--authors 200] [--seed 1] [--day-seconds 480]
//                             [--drain 180]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "app/application.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_event_pump.h"
#include "bench/window_bench_setup.h"
#include "browser/browser_kit.h"
#include "form/app_context.h"
#include "form/form_observer.h"
#include "form/list_vocabulary.h"
#include "net/curl_global.h"
#include "tests/support/author_site.h"
#include "tests/support/publishing_schedule.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/session_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;
using test_support::AuthorSchedule;
using test_support::AuthorSite;

constexpr form::ControlName kDownloadList = "超级列表框1";
constexpr long long kFirstAuthor = 1001;
// Not every build's window has them yet: looked up at run time.
constexpr std::string_view kRateOrderBox = "选择框_按频率监控";
constexpr std::string_view kPreviewLabel = "标签_监控预告";

struct Options {
    double minutes = 6;
    int authors = 200;
    std::uint64_t seed = 1;
    double daySeconds = 480;
    double drainSeconds = 180;
};

double WallSeconds(WallClock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// Runs the window's events until `done` holds or `bound` passes; true when it held. The
// check comes every 100 ms from a timer, so the wait itself takes no core from the browser.
bool RunEventsUntil(const std::function<bool()>& done, SteadyClock::duration bound) {
    const auto deadline = SteadyClock::now() + bound;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || SteadyClock::now() >= deadline) {
            loop.quit();
        }
    });
    check.start(100);
    if (!done()) {
        loop.exec();
    }
    return done();
}

// When each video's row was first added to 超级列表框1, by article id: told by the form
// model on the thread that added it.
class QueuedRows final : public form::FormObserver {
public:
    explicit QueuedRows(form::FormModel& form) : form_(form) { form_.AddObserver(this); }
    ~QueuedRows() override { form_.RemoveObserver(this); }
    QueuedRows(const QueuedRows&) = delete;
    QueuedRows& operator=(const QueuedRows&) = delete;

    void RowsInserted(std::size_t list, std::size_t first, std::size_t count) override {
        if (list != kDownloadList.Index()) {
            return;
        }
        const double now = WallSeconds(WallClock::now());
        for (std::size_t row = first; row < first + count; ++row) {
            const std::string id =
                form_.Cell(kDownloadList, row, form::download_columns::kArticleId);
            std::lock_guard lock(mutex_);
            seen_.emplace(id, now);
        }
    }

    std::optional<double> SeenAt(const std::string& articleId) const {
        std::lock_guard lock(mutex_);
        auto found = seen_.find(articleId);
        return found == seen_.end() ? std::nullopt : std::optional<double>(found->second);
    }

private:
    form::FormModel& form_;
    mutable std::mutex mutex_;
    std::map<std::string, double> seen_;
};

struct RunFigures {
    bool ok = true;
    std::string problem;
    int counted = 0;  // published after the warm-up and before the authors stopped
    int missed = 0;   // of them, not queued when the run ended
    double warmUpSeconds = 0;
    int neverVisited = 0;
    std::vector<double> delays;  // seconds, of the queued ones
    double longestGap = 0;       // seconds between two visits of one author
    double medianLongestGap = 0;
    int visits = 0;
    std::string preview;  // 标签_监控预告 halfway through
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values) {
        sum += value;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

bool StartHeadlessBrowser(form::FormModel& form) {
    form.SetChecked("选择框_无界面", true);
    form.Click("按钮3");
    return RunEventsUntil(
        [&] { return form.Text("标签_浏览器提示").rfind("浏览器已就绪，会话id：", 0) == 0; }, 60s);
}

// One run of the whole program over fresh copies of `schedules`, in list order or not.
RunFigures RunOrder(const Options& options, AuthorSite& authors,
                    const session::testing::SecureTestSite& site,
                    const std::vector<AuthorSchedule>& schedules, bool byRate) {
    RunFigures figures;
    test_support::TempDir runFolder(byRate ? "corvane-order-rate" : "corvane-order-list");
    form::RecordingUiServices ui;
    form::AppConfig config = site.Config();
    // The rate estimate and the floor reckon in the stand-in's faster days.
    config.monitor.daySeconds = std::max(1LL, std::llround(options.daySeconds));
    form::AppContext context(runFolder.Path(), config, ui);
    app::qt::MainWindow window(context);
    app::Application application(context, [] {});
    application.RunCreationSteps();
    bench::ShowDownloadList(window);
    form::FormModel& form = context.Form();
    QueuedRows rows(form);

    if (!StartHeadlessBrowser(form)) {
        figures.ok = false;
        figures.problem = "the browser did not start: " + form.Text("标签_浏览器提示");
        return figures;
    }
    std::string list;
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        list += std::to_string(kFirstAuthor + static_cast<long long>(i)) + "\r\n";
    }
    form.SetText("编辑框_网址list", list);
    form.SetText("编辑框_监控位置", "1");
    form.SetText("编辑框1账号间隔", "0");
    form.SetChecked("单选框_监控30", true);
    form.SetChecked("单选框_监控所有", false);
    if (const auto rateOrder = form::ControlName::Find(kRateOrderBox)) {
        form.SetChecked(*rateOrder, byRate);
    }

    // The schedules begin with the run: what they put before it is out already.
    const auto start = static_cast<std::int64_t>(std::time(nullptr)) + 1;
    std::vector<AuthorSchedule> shifted;
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        shifted.push_back(test_support::Shifted(schedules[i], start));
        const long long id = kFirstAuthor + static_cast<long long>(i);
        test_support::FakeAuthor author{"发布作者" + std::to_string(id), 0};
        author.publishTimes = shifted.back().publishTimes;
        authors.SetAuthor(id, std::move(author));
    }
    const auto publishingEnds = start + static_cast<std::int64_t>(options.minutes * 60);
    // Steady times of the stand-in's log, as wall-clock seconds.
    const double wallMinusSteady =
        WallSeconds(WallClock::now()) -
        std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
    const auto wallOf = [&](SteadyClock::time_point at) {
        return std::chrono::duration<double>(at.time_since_epoch()).count() + wallMinusSteady;
    };
    const SteadyClock::time_point clicked = SteadyClock::now();
    form.Click("按钮_开始");

    const auto halfway = std::chrono::duration<double>(options.minutes * 30);
    RunEventsUntil([] { return false; },
                   std::chrono::duration_cast<SteadyClock::duration>(halfway));
    if (const auto preview = form::ControlName::Find(kPreviewLabel)) {
        figures.preview = form.Text(*preview);
    }
    RunEventsUntil([] { return false; },
                   std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(
                       static_cast<double>(publishingEnds) - WallSeconds(WallClock::now()))));

    // The warm-up: until every author had its first visit of this run.
    const auto visitsOf = [&](std::size_t i) {
        std::vector<SteadyClock::time_point> visits =
            authors.ListVisits(kFirstAuthor + static_cast<long long>(i));
        std::erase_if(visits, [&](SteadyClock::time_point at) { return at < clicked; });
        return visits;
    };
    // Only what is published once the run began counts, however the warm-up went.
    double warmUpEnd = static_cast<double>(start);
    int visited = 0;
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        const auto visits = visitsOf(i);
        if (visits.empty()) {
            ++figures.neverVisited;
        } else {
            warmUpEnd = std::max(warmUpEnd, wallOf(visits.front()));
            ++visited;
        }
    }
    if (visited == 0) {
        figures.ok = false;
        figures.problem = "no author was visited";
    }
    figures.warmUpSeconds = warmUpEnd - wallOf(clicked);

    struct Counted {
        std::string id;
        std::int64_t published;
    };
    std::vector<Counted> counted;
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        const auto& times = shifted[i].publishTimes;
        for (std::size_t video = 0; video < times.size(); ++video) {
            if (static_cast<double>(times[video]) >= warmUpEnd && times[video] <= publishingEnds) {
                counted.push_back({AuthorSite::GroupId(kFirstAuthor + static_cast<long long>(i),
                                                       static_cast<int>(video)),
                                   times[video]});
            }
        }
    }
    const auto allQueued = [&] {
        return std::all_of(counted.begin(), counted.end(),
                           [&](const Counted& video) { return rows.SeenAt(video.id).has_value(); });
    };
    RunEventsUntil(allQueued, std::chrono::duration_cast<SteadyClock::duration>(
                                  std::chrono::duration<double>(options.drainSeconds)));

    form.Click("按钮_开始");
    if (!RunEventsUntil([&] { return !application.Collectors().Monitor().Running(); }, 60s)) {
        figures.ok = false;
        figures.problem = "the monitor did not stop";
    }
    for (const Counted& video : counted) {
        if (const auto seen = rows.SeenAt(video.id)) {
            figures.delays.push_back(*seen - static_cast<double>(video.published));
        } else {
            ++figures.missed;
        }
    }
    figures.counted = static_cast<int>(counted.size());
    std::vector<double> longestGaps;
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        const auto visits = visitsOf(i);
        figures.visits += static_cast<int>(visits.size());
        double longest = 0;
        for (std::size_t v = 1; v < visits.size(); ++v) {
            longest =
                std::max(longest, std::chrono::duration<double>(visits[v] - visits[v - 1]).count());
        }
        longestGaps.push_back(longest);
    }
    figures.longestGap = *std::max_element(longestGaps.begin(), longestGaps.end());
    figures.medianLongestGap = Percentile(longestGaps, 0.5);
    browser::form_close_browsers();
    return figures;
}

void PrintRow(const char* name, const RunFigures& figures) {
    std::printf("%-11s %7d %7d %9.1f %9.1f %9.1f %13.1f %12.1f %7d %8.1f\n", name,
                static_cast<int>(figures.delays.size()), figures.missed, Mean(figures.delays),
                Percentile(figures.delays, 0.9), Percentile(figures.delays, 1.0),
                figures.longestGap, figures.medianLongestGap, figures.visits,
                figures.warmUpSeconds);
}

double Ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::vector<std::string> args(argv, argv + argc);
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        const std::string& value = args[i + 1];
        if (args[i] == "--minutes") {
            options.minutes = std::max(0.5, std::atof(value.c_str()));
        } else if (args[i] == "--authors") {
            options.authors = std::max(1, std::atoi(value.c_str()));
        } else if (args[i] == "--seed") {
            options.seed = std::strtoull(value.c_str(), nullptr, 10);
        } else if (args[i] == "--day-seconds") {
            options.daySeconds = std::max(1.0, std::atof(value.c_str()));
        } else if (args[i] == "--drain") {
            options.drainSeconds = std::max(0.0, std::atof(value.c_str()));
        }
    }
    bench::PreferOffscreenPlatform();
    QApplication qtApplication(argc, argv);
    app::qt::InstallQtEventPump();
    net::CurlGlobal curl;

    AuthorSite authors;
    session::testing::SecureTestSite site;
    authors.AddRoutes(site.Routes());
    site.Html("/", "<!DOCTYPE html><html><body>home</body></html>");
    if (!site.Start()) {
        std::fprintf(stderr, "the local site did not start\n");
        return 1;
    }
    test_support::PublishingOptions publishing;
    publishing.authors = options.authors;
    publishing.seed = options.seed;
    publishing.daySeconds = options.daySeconds;
    publishing.start = 0;  // shifted to each run's start
    publishing.horizonSeconds = options.minutes * 60;
    const auto schedules = test_support::MakePublishingSchedules(publishing);
    std::size_t published = 0;
    for (const auto& schedule : schedules) {
        published += static_cast<std::size_t>(
            std::count_if(schedule.publishTimes.begin(), schedule.publishTimes.end(),
                          [](std::int64_t at) { return at >= 0; }));
    }
    const bool hasRateOrder = form::ControlName::Find(kRateOrderBox).has_value();
    std::printf(
        "%d authors (seed %llu), a compressed day = %g s, publishing for %g min: %zu videos in "
        "each run (one every %.1f s); pause 0\n",
        options.authors, static_cast<unsigned long long>(options.seed), options.daySeconds,
        options.minutes, published,
        published > 0 ? options.minutes * 60 / static_cast<double>(published) : 0.0);
    if (!hasRateOrder) {
        std::printf("NOTE: this window has no %s: the second run goes in list order as well.\n",
                    std::string(kRateOrderBox).c_str());
    }
    std::fflush(stdout);

    const RunFigures listOrder = RunOrder(options, authors, site, schedules, false);
    const RunFigures rateOrder = RunOrder(options, authors, site, schedules, true);

    std::printf(
        "\norder        queued  missed  mean s    p90 s     max s    longest gap s  median "
        "gap s  visits  warm-up s\n");
    PrintRow("list", listOrder);
    PrintRow(hasRateOrder ? "by rate" : "by rate(*)", rateOrder);
    std::printf("new/list    %15s %8.2fx %8.2fx %9s %12.2fx %11.2fx\n", "",
                Ratio(Mean(rateOrder.delays), Mean(listOrder.delays)),
                Ratio(Percentile(rateOrder.delays, 0.9), Percentile(listOrder.delays, 0.9)), "",
                Ratio(rateOrder.longestGap, listOrder.longestGap),
                Ratio(rateOrder.medianLongestGap, listOrder.medianLongestGap));
    std::printf(
        "(counted: published after the warm-up, when every author had been visited once; "
        "%d and %d of them; authors never visited: %d and %d)\n",
        listOrder.counted, rateOrder.counted, listOrder.neverVisited, rateOrder.neverVisited);
    if (!hasRateOrder) {
        std::printf("(*) in list order: this build has no %s\n",
                    std::string(kRateOrderBox).c_str());
    } else if (!rateOrder.preview.empty()) {
        std::printf("%s halfway: %s\n", std::string(kPreviewLabel).c_str(),
                    rateOrder.preview.c_str());
    }
    for (const RunFigures* run : {&listOrder, &rateOrder}) {
        if (!run->ok) {
            std::printf("FAILED: %s\n", run->problem.c_str());
        }
    }
    return listOrder.ok && rateOrder.ok ? 0 : 1;
}
