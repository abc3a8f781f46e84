// Control reads (form.Text and form.Cell) from 4 worker threads while the GUI thread
// repaints the download list without pause: reads per second, and paints per second to
// show the GUI thread was busy on the same model.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTableView>
#include <QTimer>

#include "app/qt/main_window.h"
#include "app/qt/qt_ui_services.h"
#include "bench/window_bench_setup.h"
#include "form/app_context.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
    constexpr int kReaders = 4;
    constexpr std::size_t kRows = 10'000;
    constexpr std::chrono::seconds kDuration{2};
    // Has to precede the QApplication, which chooses its platform plug-in while it is constructed.
    corvane::bench::PreferOffscreenPlatform();
    QApplication application(argc, argv);
    corvane::app::qt::QtUiServices ui;
    corvane::form::AppContext context(corvane::bench::BenchRunFolder(), corvane::form::AppConfig{},
                                      ui);
    corvane::form::FormModel& form = context.Form();
    for (std::size_t i = 0; i < kRows; ++i) {
        form.AppendRow("超级列表框1", {std::to_string(i + 1), "标题" + std::to_string(i), "v0d00",
                                       "", std::to_string(7'000'000'000'000'000'000ULL + i)});
    }
    form.SetText("编辑框_网址", "https://www.ixigua.com/home/123456789/?list_entrance=anyVideo");

    corvane::app::qt::MainWindow window(context);
    QTableView* view = corvane::bench::ShowDownloadList(window);
    corvane::bench::PaintCounter paintCounter;
    view->viewport()->installEventFilter(&paintCounter);

    std::atomic<bool> stop{false};
    std::atomic<long long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            // Each reader counts privately and adds to reads once at its end, so the threads do
            // not fight over a shared counter while being measured.
            long long mine = 0;
            // The readers start at rows 0, 977, 1954 and 2931. The step of 13 shares no factor
            // with 10,000, so a reader passes through every row before it repeats one.
            std::size_t row = static_cast<std::size_t>(r) * 977;
            // Relaxed order is enough, as the flag publishes no other data; the joins make the
            // final counts visible to main.
            while (!stop.load(std::memory_order_relaxed)) {
                benchmark::DoNotOptimize(form.Text("编辑框_网址"));
                benchmark::DoNotOptimize(form.Cell("超级列表框1", row % kRows, 1));
                row += 13;
                mine += 2;
            }
            reads += mine;
        });
    }
    // Repaint the list and scroll it as fast as the GUI thread can.
    QTimer painter;
    int scroll = 0;
    QObject::connect(&painter, &QTimer::timeout, [&] {
        // Moves 37 rows per tick and wraps at the end of the list, so successive paints show
        // different rows.
        view->scrollTo(view->model()->index((scroll += 37) % static_cast<int>(kRows), 0));
        // repaint() paints within the call, whereas update() could merge several requests into one
        // paint.
        view->viewport()->repaint();
    });
    // An interval of 0 fires again each time the event loop has handled its pending events.
    painter.start(0);
    QTimer::singleShot(kDuration, &application, &QApplication::quit);
    const Clock::time_point start = Clock::now();
    application.exec();
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    // Taken after the joins, so the time also covers the reads made between quitting the event
    // loop and the last reader's end.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "%d readers: %.2f million control reads/s (%.2f million per thread), "
        "%.0f list paints/s on the GUI thread meanwhile\n",
        kReaders, reads.load() / seconds / 1e6, reads.load() / seconds / 1e6 / kReaders,
        paintCounter.paints / seconds);
    return 0;
}
