/*
 * Gives the window benches their platform choice, run folder and wait for the shown window.
 */
#include "bench/window_bench_setup.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QTableView>
#include <QWindow>

#include "app/qt/main_window.h"

namespace corvane::bench {

void PreferOffscreenPlatform() {
    // A variable that is set but empty also counts as set.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

std::filesystem::path BenchRunFolder() {
    return std::filesystem::temp_directory_path() / "corvane_bench";
}

void WaitUntilExposed(QWidget& window) {
    // The handle is null until the native window exists, so it is tested first.
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

QTableView* ShowDownloadList(app::qt::MainWindow& window) {
    window.show();
    window.findChild<QTabWidget*>(QStringLiteral("选择夹1"))->setCurrentIndex(3);
    WaitUntilExposed(window);
    return window.findChild<QTableView*>(QStringLiteral("超级列表框1"));
}

}  // namespace corvane::bench
