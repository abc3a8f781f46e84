// 加载本地任务 over 50,000 task files while the window shows the download list, against
// reading the same files: in a loop in this process (list, sort by name, read each file
// whole) and with cat (find | xargs cat). Every run finds the files in the page cache.
// While the list loads, a 5 ms timer on the window's thread measures the longest stall.
//
//   task_loading_bench [--files N] [--rounds R]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include "app/qt/main_window.h"
#include "app/qt/qt_ui_services.h"
#include "bench/child_run.h"
#include "bench/window_bench_setup.h"
#include "form/app_context.h"
#include "tasks/task_store.h"
#include "util/json_object.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Task files as AddTask writes them.
void WriteTasks(const std::filesystem::path& dai, int files) {
    std::filesystem::create_directories(dai);
    for (int i = 0; i < files; ++i) {
        const std::string id = std::to_string(6900000000000000000ULL + static_cast<unsigned>(i));
        std::ofstream(dai / (id + ".json"))
            << R"({"title":"一个相当普通的西瓜视频标题，第)" << i << R"(个","url":"v0d00fg10000c)"
            << i << R"(","封面":"https://p3-xg.byteimg.com/img/tos-cn-i-0004/)" << id
            << R"(~tplv-crop-center:1280:720.jpg","视频id":")" << id << R"(","昵称":"作者)"
            << i % 500 << R"("})";
    }
}

// Lists the folder, sorts by name and reads every file whole: the least a load must do.
double ReadLoop(const std::filesystem::path& dai, std::size_t& bytes) {
    const Clock::time_point start = Clock::now();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dai)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    bytes = 0;
    char buffer[65536];
    for (const auto& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            bytes += static_cast<std::size_t>(got);
        }
        ::close(fd);
    }
    return Seconds(Clock::now() - start);
}

// The read loop plus what the load does with each file's text: the JSON object read and its
// three members taken; no list.
double ParseLoop(const std::filesystem::path& dai, std::size_t& listed) {
    const Clock::time_point start = Clock::now();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dai)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    listed = 0;
    for (const auto& file : files) {
        util::JsonObject task;
        if (task.LoadFromFile(file) && !task.GetText("title").empty() &&
            !task.GetText("url").empty() && !task.GetText("封面").empty()) {
            ++listed;
        }
    }
    return Seconds(Clock::now() - start);
}

struct LoadResult {
    double seconds = 0;        // click to every row in the view
    double loaderSeconds = 0;  // click to the loading worker's end
    double longestStall = 0;   // longest gap between ticks of the 5 ms timer
    int ticks = 0;
    bool ok = false;
};

LoadResult Load(form::FormModel& form, tasks::TaskStore& store, QTableView& view, int files) {
    form.ClearRows("超级列表框1");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    LoadResult result;
    QEventLoop loop;
    Clock::time_point lastTick = Clock::now();
    Clock::duration longest{};
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
        ++result.ticks;
    });
    QTimer watcher;
    watcher.setTimerType(Qt::PreciseTimer);
    const Clock::time_point start = Clock::now();
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (result.loaderSeconds == 0 && !store.Loading()) {
            result.loaderSeconds = Seconds(Clock::now() - start);
        }
        if (result.loaderSeconds > 0 && view.model()->rowCount() == files) {
            loop.quit();
        }
    });
    lastTick = start;
    ticker.start(5);
    watcher.start(1);
    form.Click("加载本地任务");  // as the menu does, on the window's thread
    loop.exec();
    result.seconds = Seconds(Clock::now() - start);
    result.longestStall = std::chrono::duration<double, std::milli>(longest).count();
    result.ok = form.RowCount("超级列表框1") == static_cast<std::size_t>(files);
    return result;
}

// The longest gap between ticks of the same 5 ms timer over `duration` with nothing loading:
// what the shared machine alone costs the window's thread.
double IdleStall(std::chrono::duration<double> duration) {
    QEventLoop loop;
    Clock::time_point lastTick = Clock::now();
    Clock::duration longest{};
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(duration), &loop,
                       &QEventLoop::quit);
    ticker.start(5);
    loop.exec();
    return std::chrono::duration<double, std::milli>(longest).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int files = 50'000;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--files") {
            files = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::string(argv[i]) == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    bench::PreferOffscreenPlatform();
    QApplication application(argc, argv);
    char pattern[] = "/tmp/corvane-load-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path run = pattern;
    const std::filesystem::path dai = run / "data" / "dai";
    WriteTasks(dai, files);

    app::qt::QtUiServices ui;
    form::AppContext context(run, form::AppConfig{}, ui);
    app::qt::MainWindow window(context);
    QTableView* view = bench::ShowDownloadList(window);
    tasks::TaskStore store(context, {});
    store.RegisterCommands();

    std::size_t bytes = 0;
    ReadLoop(dai, bytes);  // into the page cache
    std::printf("%d task files, %.1f MiB, median of %d rounds\n", files,
                static_cast<double>(bytes) / 1048576, rounds);
    std::vector<double> reads, parses, cats, loads, loaders, stalls, idles;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        reads.push_back(ReadLoop(dai, bytes));
        std::size_t listed = 0;
        parses.push_back(ParseLoop(dai, listed));
        const bench::RunResult cat =
            bench::Run({"sh", "-c", "find . -name '*.json' -print0 | xargs -0 cat"}, dai);
        cats.push_back(cat.seconds);
        const LoadResult load = Load(context.Form(), store, *view, files);
        loads.push_back(load.seconds);
        loaders.push_back(load.loaderSeconds);
        stalls.push_back(load.longestStall);
        idles.push_back(IdleStall(std::chrono::duration<double>(load.seconds)));
        failures += load.ok && cat.ok ? 0 : 1;
        std::printf(
            "  round %d: read loop %.3f s, read+parse loop %.3f s, cat %.3f s, 加载本地任务 %.3f s "
            "(worker done %.3f s), longest stall %.1f ms over %d ticks (idle window: %.1f ms)%s\n",
            round + 1, reads.back(), parses.back(), cats.back(), load.seconds, load.loaderSeconds,
            load.longestStall, load.ticks, idles.back(), load.ok ? "" : "  FAILED");
    }
    std::printf(
        "medians: read loop %.3f s, read+parse loop %.3f s, cat %.3f s, 加载本地任务 %.3f s; "
        "longest stall %.1f ms (worst %.1f ms; idle window %.1f ms, worst %.1f ms)\n",
        Median(reads), Median(parses), Median(cats), Median(loads), Median(stalls),
        *std::max_element(stalls.begin(), stalls.end()), Median(idles),
        *std::max_element(idles.begin(), idles.end()));
    std::printf("加载本地任务 / read loop = %.3f, / read+parse loop = %.3f, / cat = %.3f\n",
                Median(loads) / Median(reads), Median(loads) / Median(parses),
                Median(loads) / Median(cats));
    std::error_code ignored;
    std::filesystem::remove_all(run, ignored);
    return failures == 0 ? 0 : 1;
}
