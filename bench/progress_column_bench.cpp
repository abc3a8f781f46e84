// What the live "进度" column costs the window: 100 rows downloading at once through the
// download engine while the main window shows 超级列表框1 (offscreen platform), with
// 编辑框_同时下载数量 = "100" and 按钮_下载 pressed through the form, until every row reads
// "完成".
//
//   A: the engine as the program runs it, every worker writing its row's progress;
//   B: the same run with the engine's showsProgress seam off: no progress text ever reaches
//      the list, the transfer meter in the status bar still runs.
//
// Measured on the window's thread over each run (click to the last "完成"): the longest gap
// between ticks of a 5 ms timer, split by the scheduler's account of the thread into time on
// a CPU and time runnable without one (a hundred downloaders and their workers share two
// cores with whatever else the machine runs), the most the thread was on a CPU between two
// ticks (what the window itself held up), and the thread's CPU time, with and without what
// the bench's own timer and collecting took on it; also the whole process's CPU
// (the loopback servers live in this process too) and the downloaders' (children waited for
// meanwhile). The window sees the list through the view's model: every text of the progress
// column it is told about while a row downloads is collected per row, so A must see some and
// B none; the time the bench spends collecting them is left out of the window's CPU.
// After each round the window, still showing its 100 finished rows, is watched idle for as
// long as the run took: what the shared machine alone costs the window's thread.
//
// Every connection of the media host is capped, so each download lasts about
// mib * 1048576 / (3 * rate) seconds (the downloader uses three ranges per file). Rounds run
// A then B, so a busy spell of the shared machine hits both alike; medians are printed.
//
//   progress_column_bench [--rounds R] [--videos N] [--mib M] [--rate B] [--timeout S]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include "app/qt/main_window.h"
#include "bench/engine_bench_site.h"
#include "bench/window_bench_setup.h"
#include "form/app_context.h"
#include "form/list_vocabulary.h"
#include "net/curl_global.h"
#include "tasks/download_engine.h"
#include "tasks/task_store.h"
#include "tests/support/recording_ui_services.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;
using bench::EngineBenchSite;
using bench::VideoId;

constexpr form::ControlName kList = "超级列表框1";
constexpr std::size_t kStatusColumn = form::download_columns::kStatus;

struct Options {
    int rounds = 3;
    int videos = 100;
    std::int64_t bytes = 2 * 1048576;
    std::int64_t rate = 50'000;
    int timeoutSeconds = 300;
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Cpu(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ChildrenCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The scheduler's account of the calling thread (/proc/thread-self/schedstat): time on a
// CPU and time spent runnable, waiting for one. What a gap holds beyond both, the thread
// slept: in its event loop's poll, or blocked on a lock.
class ThreadSchedule {
public:
    struct Sample {
        double running = 0;  // ms
        double waiting = 0;  // ms
    };

    ThreadSchedule() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~ThreadSchedule() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ThreadSchedule(const ThreadSchedule&) = delete;
    ThreadSchedule& operator=(const ThreadSchedule&) = delete;

    Sample Read() const {
        char text[128];
        const ssize_t got = fd_ < 0 ? -1 : ::pread(fd_, text, sizeof text - 1, 0);
        if (got <= 0) {
            return {};
        }
        text[got] = '\0';
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) {
            return {};
        }
        return {static_cast<double>(running) * 1e-6, static_cast<double>(waiting) * 1e-6};
    }

private:
    int fd_;
};

// The longest gap between ticks of a 5 ms timer on the thread it was made on, while that
// thread's event loop runs, and how the thread spent that gap.
class StallMeter {
public:
    StallMeter() {
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const double begin = Cpu(CLOCK_THREAD_CPUTIME_ID);
            const Clock::time_point now = Clock::now();
            const ThreadSchedule::Sample sample = schedule_.Read();
            busiest_ = std::max(busiest_, sample.running - last_.running);
            if (now - lastTick_ > std::chrono::milliseconds(50)) {
                ++over50_;
            }
            if (now - lastTick_ > longest_) {
                longest_ = now - lastTick_;
                longestEnded_ = now;
                longestRunning_ = sample.running - last_.running;
                longestWaiting_ = sample.waiting - last_.waiting;
            }
            lastTick_ = now;
            last_ = sample;
            ++ticks_;
            own_ += Cpu(CLOCK_THREAD_CPUTIME_ID) - begin;
        });
    }
    void Start() {
        started_ = lastTick_ = longestEnded_ = Clock::now();
        last_ = schedule_.Read();
        ticker_.start(5);
    }
    void Stop() { ticker_.stop(); }
    double LongestMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }
    // When the longest gap began, counted from Start.
    double LongestAt() const { return Seconds(longestEnded_ - longest_ - started_); }
    // Of the longest gap: on a CPU (the window busy), runnable without a CPU (the shared
    // machine's cores taken by others).
    double LongestRunningMs() const { return longestRunning_; }
    double LongestWaitingMs() const { return longestWaiting_; }
    // The most the thread was on a CPU between two ticks: the longest the window kept
    // itself busy, whatever the machine did meanwhile.
    double BusiestMs() const { return busiest_; }
    int GapsOver50Ms() const { return over50_; }
    // The thread's CPU time spent in the meter's own tick handler (s).
    double OwnCpu() const { return own_; }
    int Ticks() const { return ticks_; }

private:
    QTimer ticker_;
    ThreadSchedule schedule_;
    Clock::time_point started_{};
    Clock::time_point lastTick_{};
    Clock::time_point longestEnded_{};
    ThreadSchedule::Sample last_;
    double longestRunning_ = 0;
    double longestWaiting_ = 0;
    double busiest_ = 0;
    double own_ = 0;
    int over50_ = 0;
    Clock::duration longest_{};
    int ticks_ = 0;
};

struct RunResult {
    double seconds = 0;       // click to the last "完成"
    double longestStall = 0;  // ms
    double stallAt = 0;       // s after the click
    double stallRunning = 0;  // ms of it the window thread was on a CPU
    double stallWaiting = 0;  // ms of it the window thread waited for a CPU
    double busiest = 0;       // ms, the most the window thread was on a CPU between ticks
    int gapsOver50 = 0;
    int ticks = 0;
    double windowCpu = 0;      // the window thread, the bench's own work left out
    double grossCpu = 0;       // the window thread, all of it
    double collectingCpu = 0;  // what collecting the progress texts took on that thread
    double meteringCpu = 0;    // what the stall meter's ticks took on that thread
    double processCpu = 0;
    double downloaderCpu = 0;
    std::size_t progressTexts = 0;  // distinct (row, text) pairs of live progress seen
    std::size_t messages = 0;
    bool ok = false;
    std::vector<std::string> problems;  // rows not done: status and 进度
    double stopSeconds = 0;             // second click to an idle engine
    double idleStall = 0;               // ms, the same window idle afterwards for as long
    double idleCpu = 0;                 // s, the stall meter's ticks left out
    double idleGrossCpu = 0;
};

int ProgressColumnOf(const QAbstractItemModel& model) {
    for (int column = 0; column < model.columnCount(); ++column) {
        if (model.headerData(column, Qt::Horizontal).toString() == QStringLiteral("进度")) {
            return column;
        }
    }
    return -1;
}

// One run of `options.videos` rows through a fresh program folder, window and engine.
RunResult RunOnce(const std::filesystem::path& run, const EngineBenchSite& site,
                  const Options& options, bool showsProgress) {
    form::RecordingUiServices ui;
    form::AppContext context(run, site.Config(), ui);
    app::qt::MainWindow window(context);
    QTableView* view = bench::ShowDownloadList(window);
    tasks::DownloadEngine::Seams seams;
    seams.showsProgress = showsProgress;
    tasks::DownloadEngine engine(context, nullptr, std::move(seams));
    engine.RegisterCommands();
    tasks::TaskStore store(context, {});
    form::FormModel& form = context.Form();
    form.SetText("编辑框_保存目录", (run / "down").string());
    form.SetText("编辑框_同时下载数量", "100");
    for (int i = 0; i < options.videos; ++i) {
        store.AddTask({"视频" + VideoId(i), "v0" + VideoId(i), site.Cover(i), VideoId(i), ""});
    }
    // Every row and edit box shown before the clock starts.
    window.SyncFromModel();
    QCoreApplication::processEvents();

    QAbstractItemModel& model = *view->model();
    const int progressColumn = ProgressColumnOf(model);
    RunResult result;
    std::set<std::pair<int, QString>> seen;
    // The window is told of changed cells as a rectangle; what it would show of the
    // progress column then is read back here, only for rows still downloading (a finished
    // row's size is no live progress).
    const QMetaObject::Connection collecting = QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            if (progressColumn < topLeft.column() || progressColumn > bottomRight.column()) {
                return;
            }
            const double begin = Cpu(CLOCK_THREAD_CPUTIME_ID);
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                QString text = model.data(model.index(row, progressColumn)).toString();
                if (text.endsWith(QStringLiteral("/s"))) {
                    seen.emplace(row, std::move(text));
                }
            }
            result.collectingCpu += Cpu(CLOCK_THREAD_CPUTIME_ID) - begin;
        });

    const auto allDone = [&] {
        for (std::size_t row = 0; row < form.RowCount(kList); ++row) {
            if (form.Cell(kList, row, kStatusColumn) != "完成") {
                return false;
            }
        }
        return true;
    };
    const auto anyFailed = [&] {
        for (std::size_t row = 0; row < form.RowCount(kList); ++row) {
            if (form.Cell(kList, row, kStatusColumn) == "失败") {
                return true;
            }
        }
        return false;
    };
    QEventLoop loop;
    QTimer watcher;
    StallMeter stalls;
    const double windowBefore = Cpu(CLOCK_THREAD_CPUTIME_ID);
    const double processBefore = Cpu(CLOCK_PROCESS_CPUTIME_ID);
    const double childrenBefore = ChildrenCpu();
    const Clock::time_point start = Clock::now();
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (allDone() || anyFailed() ||
            Clock::now() - start > std::chrono::seconds(options.timeoutSeconds)) {
            loop.quit();
        }
    });
    stalls.Start();
    watcher.start(20);
    form.Click("按钮_下载");  // as the button does, on the window's thread
    loop.exec();
    result.seconds = Seconds(Clock::now() - start);
    result.processCpu = Cpu(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    result.downloaderCpu = ChildrenCpu() - childrenBefore;
    result.grossCpu = Cpu(CLOCK_THREAD_CPUTIME_ID) - windowBefore;
    stalls.Stop();
    watcher.stop();
    QObject::disconnect(collecting);
    result.longestStall = stalls.LongestMs();
    result.stallAt = stalls.LongestAt();
    result.stallRunning = stalls.LongestRunningMs();
    result.stallWaiting = stalls.LongestWaitingMs();
    result.meteringCpu = stalls.OwnCpu();
    result.windowCpu = result.grossCpu - result.collectingCpu - result.meteringCpu;
    result.busiest = stalls.BusiestMs();
    result.gapsOver50 = stalls.GapsOver50Ms();
    result.ticks = stalls.Ticks();
    result.progressTexts = seen.size();
    result.ok = form.RowCount(kList) == static_cast<std::size_t>(options.videos) && allDone();
    for (std::size_t row = 0; row < form.RowCount(kList); ++row) {
        if (form.Cell(kList, row, kStatusColumn) == "失败") {
            result.problems.push_back(
                "row " + std::to_string(row + 1) + ": " + form.Cell(kList, row, kStatusColumn) +
                " / " + form.Cell(kList, row, static_cast<std::size_t>(progressColumn)));
        }
    }

    const Clock::time_point stop = Clock::now();
    form.Click("按钮_下载");  // stop: the scheduler ends, finished workers are let go
    while (!engine.Idle()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.stopSeconds = Seconds(Clock::now() - stop);
    QCoreApplication::processEvents();

    // The same window, 100 finished rows shown, nothing downloading.
    QEventLoop idle;
    StallMeter idleStalls;
    const double idleBefore = Cpu(CLOCK_THREAD_CPUTIME_ID);
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::duration<double>(result.seconds)),
                       &idle, &QEventLoop::quit);
    idleStalls.Start();
    idle.exec();
    idleStalls.Stop();
    result.idleGrossCpu = Cpu(CLOCK_THREAD_CPUTIME_ID) - idleBefore;
    result.idleCpu = result.idleGrossCpu - idleStalls.OwnCpu();
    result.idleStall = idleStalls.LongestMs();
    result.messages = ui.Messages().size();
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintRun(int round, const char* name, const RunResult& r) {
    std::printf(
        "  round %d  %s  %6.2f s to 完成%s; window thread: longest stall %.1f ms at %.2f s (on a "
        "CPU %.1f ms, waiting for one %.1f ms), %d gaps over 50 ms in %d ticks, busiest gap %.1f "
        "ms on a CPU; CPU %.3f s (all of it %.3f s, of which the bench's own: ticks %.3f s, "
        "collecting %.3f s)\n"
        "           process CPU %.2f s, downloaders %.2f s; %zu progress texts seen; stopped in "
        "%.2f s\n",
        round, name, r.seconds, r.ok ? "" : " FAILED", r.longestStall, r.stallAt, r.stallRunning,
        r.stallWaiting, r.gapsOver50, r.ticks, r.busiest, r.windowCpu, r.grossCpu, r.meteringCpu,
        r.collectingCpu, r.processCpu, r.downloaderCpu, r.progressTexts, r.stopSeconds);
    for (std::size_t i = 0; i < r.problems.size() && i < 5; ++i) {
        std::printf("           %s\n", r.problems[i].c_str());
    }
    if (r.problems.size() > 5) {
        std::printf("           ... %zu rows not done\n", r.problems.size());
    }
    if (r.messages > 0) {
        std::printf("           %zu message boxes asked for\n", r.messages);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::vector<std::string> args(argv, argv + argc);
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        const std::string& value = args[i + 1];
        if (args[i] == "--rounds") {
            options.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (args[i] == "--videos") {
            options.videos = std::max(1, std::atoi(value.c_str()));
        } else if (args[i] == "--mib") {
            options.bytes = static_cast<std::int64_t>(std::atof(value.c_str()) * 1048576);
        } else if (args[i] == "--rate") {
            options.rate = std::max(1LL, std::atoll(value.c_str()));
        } else if (args[i] == "--timeout") {
            options.timeoutSeconds = std::max(1, std::atoi(value.c_str()));
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    bench::PreferOffscreenPlatform();
    QApplication application(argc, argv);
    net::CurlGlobal curl;
    const std::unique_ptr<EngineBenchSite> site =
        EngineBenchSite::Open({"progress-bench", options.videos, options.bytes, options.rate});
    if (!site) {
        return 1;
    }

    std::printf(
        "%d videos of %.2f MiB, all at once, every connection capped at %lld B/s (about %.1f s "
        "a video); median of %d rounds\n",
        options.videos, static_cast<double>(options.bytes) / 1048576,
        static_cast<long long>(options.rate),
        static_cast<double>(options.bytes) / (3.0 * static_cast<double>(options.rate)),
        options.rounds);
    std::vector<double> stalls[2], busiest[2], cpus[2], grossCpus[2], processes[2], texts[2],
        idleStalls, idleCpus, idleGrossCpus;
    double worstStall[2] = {0, 0};
    int failures = 0;
    for (int round = 1; round <= options.rounds; ++round) {
        for (int b = 0; b < 2; ++b) {
            const RunResult r =
                RunOnce(site->FreshRun(b == 0 ? "on" : "off"), *site, options, b == 0);
            PrintRun(round, b == 0 ? "A 进度 on " : "B 进度 off", r);
            stalls[b].push_back(r.longestStall);
            busiest[b].push_back(r.busiest);
            worstStall[b] = std::max(worstStall[b], r.longestStall);
            cpus[b].push_back(r.windowCpu);
            grossCpus[b].push_back(r.grossCpu);
            processes[b].push_back(r.processCpu);
            texts[b].push_back(static_cast<double>(r.progressTexts));
            failures += r.ok ? 0 : 1;
            if (b == 1) {
                idleStalls.push_back(r.idleStall);
                idleCpus.push_back(r.idleCpu);
                idleGrossCpus.push_back(r.idleGrossCpu);
                std::printf(
                    "  round %d  idle window (%d rows, nothing downloading, %.2f s): longest "
                    "stall %.1f ms, window thread CPU %.3f s (all of it %.3f s); A/B window CPU "
                    "%.2f (all of it %.2f)\n",
                    round, options.videos, r.seconds, r.idleStall, r.idleCpu, r.idleGrossCpu,
                    cpus[0].back() / cpus[1].back(), grossCpus[0].back() / grossCpus[1].back());
            }
        }
    }
    const double cpuRatio = Median(cpus[0]) / Median(cpus[1]);
    const double grossRatio = Median(grossCpus[0]) / Median(grossCpus[1]);
    std::printf(
        "medians: longest stall A %.1f ms vs B %.1f ms (worst A %.1f ms, B %.1f ms; idle window "
        "%.1f ms, worst %.1f ms)\n",
        Median(stalls[0]), Median(stalls[1]), worstStall[0], worstStall[1], Median(idleStalls),
        *std::max_element(idleStalls.begin(), idleStalls.end()));
    std::printf(
        "medians: busiest gap on a CPU A %.1f ms vs B %.1f ms (worst A %.1f ms, B %.1f ms)\n",
        Median(busiest[0]), Median(busiest[1]),
        *std::max_element(busiest[0].begin(), busiest[0].end()),
        *std::max_element(busiest[1].begin(), busiest[1].end()));
    std::printf(
        "medians: window thread CPU, the bench's own left out, A %.3f s, B %.3f s, A/B = %.2f "
        "(idle window %.3f s)\n"
        "medians: window thread CPU, all of it, A %.3f s, B %.3f s, A/B = %.2f (idle window "
        "%.3f s); process CPU A %.2f s, B %.2f s\n",
        Median(cpus[0]), Median(cpus[1]), cpuRatio, Median(idleCpus), Median(grossCpus[0]),
        Median(grossCpus[1]), grossRatio, Median(idleGrossCpus), Median(processes[0]),
        Median(processes[1]));
    std::printf("medians: progress texts seen A %.0f, B %.0f\n", Median(texts[0]),
                Median(texts[1]));
    const bool sane = *std::min_element(texts[0].begin(), texts[0].end()) > 0 &&
                      *std::max_element(texts[1].begin(), texts[1].end()) == 0;
    std::printf(
        "targets: no stall over 50 ms with progress on: %s (worst %.1f ms); window CPU within "
        "1.2x: %s (%.2f, all of it %.2f); progress texts A > 0 and B == 0: %s\n",
        worstStall[0] <= 50 ? "met" : "MISSED", worstStall[0], cpuRatio <= 1.2 ? "met" : "MISSED",
        cpuRatio, grossRatio, sane ? "yes" : "NO");
    return failures == 0 && sane ? 0 : 1;
}
