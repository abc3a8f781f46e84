#pragma once

#include <filesystem>

#include <QEvent>
#include <QObject>

class QTableView;
class QWidget;

namespace corvane::app::qt {
class MainWindow;
}

// What the benches that show the main window share.
namespace corvane::bench {

// Selects the offscreen platform unless QT_QPA_PLATFORM names one; call it before the
// QApplication is made.
void PreferOffscreenPlatform();

// The run folder of the benches' program context.
std::filesystem::path BenchRunFolder();

// Processes events until the platform reports the shown window exposed.
void WaitUntilExposed(QWidget& window);

// Shows the window on the page of the download list (超级列表框1), waits until it is
// exposed and returns the list's view.
QTableView* ShowDownloadList(app::qt::MainWindow& window);

// Counts the paint events of the widget it is installed on as an event filter.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

}  // namespace corvane::bench
