// Start-up to the main window shown: QApplication, MainWindow over a fresh form model,
// show, and events until the platform reports the window exposed. Run with the offscreen
// platform (set unless QT_QPA_PLATFORM says otherwise). Prints one line of figures.
#include <chrono>
#include <cstdio>

#include <QApplication>

#include "app/qt/main_window.h"
#include "app/qt/qt_ui_services.h"
#include "bench/window_bench_setup.h"
#include "form/app_context.h"

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    corvane::bench::PreferOffscreenPlatform();
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };

    const Clock::time_point start = Clock::now();
    QApplication application(argc, argv);
    const Clock::time_point applicationReady = Clock::now();

    corvane::app::qt::QtUiServices ui;
    corvane::form::AppContext context(corvane::bench::BenchRunFolder(), corvane::form::AppConfig{},
                                      ui);
    corvane::app::qt::MainWindow window(context);
    ui.Attach(&window, &context.Form());
    const Clock::time_point windowBuilt = Clock::now();

    window.show();
    corvane::bench::WaitUntilExposed(window);
    QCoreApplication::processEvents();  // the first paint
    const Clock::time_point shown = Clock::now();

    std::printf(
        "window start-up: %.1f ms total (QApplication %.1f ms, MainWindow %.1f ms, show to "
        "exposed and painted %.1f ms)\n",
        ms(shown - start), ms(applicationReady - start), ms(windowBuilt - applicationReady),
        ms(shown - windowBuilt));
    return 0;
}
