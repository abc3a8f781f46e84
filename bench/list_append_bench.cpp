// 100,000 rows appended to 超级列表框1 by a worker thread while the window shows the list:
// how long until the view's model has every row, whether the GUI thread kept ticking and
// painting meanwhile (ticks of a 16 ms timer, paint events of the list, the longest gap
// between ticks) and the peak resident memory.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QTableView>
#include <QTimer>

#include "app/qt/main_window.h"
#include "app/qt/qt_ui_services.h"
#include "bench/bench_memory.h"
#include "bench/window_bench_setup.h"
#include "form/app_context.h"

namespace {

using Clock = std::chrono::steady_clock;

// Cells are matched to columns by position, so the empty strings hold places and must stay. Row 0
// gets number "1" and id 7000000000000000000; authors repeat after 500 rows.
std::vector<std::string> RowFor(std::size_t i) {
    const std::string id = std::to_string(7'000'000'000'000'000'000ULL + i);
    return {std::to_string(i + 1),
            "一个相当普通的西瓜视频标题，第" + std::to_string(i) + "个",
            "v0d00fg10000c" + std::to_string(i),
            "https://p3-xg.byteimg.com/img/tos-cn-i-0004/" + id + "~tplv-crop-center:1280:720.jpg",
            id,
            "",
            "",
            "",
            "",
            "作者" + std::to_string(i % 500)};
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::size_t kRows = 100'000;
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    corvane::bench::PreferOffscreenPlatform();
    QApplication application(argc, argv);
    corvane::app::qt::QtUiServices ui;
    corvane::form::AppContext context(corvane::bench::BenchRunFolder(), corvane::form::AppConfig{},
                                      ui);
    corvane::app::qt::MainWindow window(context);
    QTableView* view = corvane::bench::ShowDownloadList(window);
    corvane::bench::PaintCounter paintCounter;
    // An item view paints its cells on the viewport, so a filter on the view itself would miss
    // those paint events.
    view->viewport()->installEventFilter(&paintCounter);
    QCoreApplication::processEvents();
    // The paints of first showing the window have just been processed; clearing the count leaves
    // those that happen during the appends.
    paintCounter.paints = 0;

    int ticks = 0;
    Clock::time_point lastTick = Clock::now();
    Clock::duration longestGap{};
    QTimer ticker;
    // Qt's default coarse timer may be off by about 5%, which would blur the gaps measured here.
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        // Ticks run on the GUI thread, so a gap well above 16 ms means that the event loop was
        // held up for about that long.
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++ticks;
    });

    // Written by the worker and read by the main thread, as raw clock ticks since start.
    std::atomic<Clock::rep> workerDone{0};
    const Clock::time_point start = Clock::now();
    // The first gap then counts from the start of the appends, not from when the timer was set up.
    lastTick = start;
    ticker.start(16);
    std::thread worker([&] {
        for (std::size_t i = 0; i < kRows; ++i) {
            context.Form().AppendRow("超级列表框1", RowFor(i));
        }
        workerDone = (Clock::now() - start).count();
    });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Polled on the GUI thread, where the model lives. The test is for equality, so the list
        // must start empty: with one row already there, the count could step past kRows and exec
        // would not return.
        if (view->model()->rowCount() == static_cast<int>(kRows)) {
            application.quit();
        }
    });
    watcher.start(1);
    application.exec();
    const Clock::duration allShown = Clock::now() - start;
    // The view can hold the last row before the worker has stored its time, so workerDone is read
    // only after the join.
    worker.join();

    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    std::printf(
        "append %zu rows from a worker: view had all rows after %.0f ms (worker done after %.0f "
        "ms)\n",
        kRows, ms(allShown), ms(Clock::duration(workerDone.load())));
    std::printf(
        "GUI thread meanwhile: %d ticks of a 16 ms timer, longest gap %.0f ms, %d paints of the "
        "list\n",
        ticks, ms(longestGap), paintCounter.paints);
    // A high-water mark of the whole process, so it includes Qt and the window as well as the
    // rows.
    std::printf("peak resident memory (VmHWM): %.1f MB\n", PeakResidentMegabytes());
    return 0;
}
