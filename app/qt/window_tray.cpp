#include "app/qt/window_tray.h"

#include <utility>

#include "app/tray_state.h"

namespace corvane::app::qt {

WindowTray::WindowTray(QWidget& window, form::AppContext& context, std::function<void()> quit,
                       std::function<bool()> loadingTasks, bool trayAvailable) {
    form::FormModel& form = context.Form();
    TrayActions actions{
        .stateText = [&form] { return TrayStateText(ReadActivity(form)); },
        .jobRunning = [&form] { return AnyJobRunning(ReadActivity(form)); },
        .startDownloads = [&form] { StartDownloads(form); },
        .stopAll = [&form] { StopAllJobs(form); },
        .quit = std::move(quit),
        .everySecond =
            [this] {
                if (digest_) {
                    digest_->Deliver();
                }
            },
    };
    tray_ = std::make_unique<DesktopTray>(window, std::move(actions),
                                          context.RunPath("data/view.ini"), trayAvailable);
    // Without a tray there is nowhere to show a summary: nothing is gathered. A desktop
    // notification service over D-Bus would need Qt D-Bus, which the window does not link.
    if (tray_->Present()) {
        digest_.emplace(*tray_);
        watch_.emplace(form, *digest_, std::move(loadingTasks));
    }
}

// The watch goes first: it stops observing the form before the digest it feeds goes.
WindowTray::~WindowTray() {
    watch_.reset();
    digest_.reset();
    tray_.reset();
}

}  // namespace corvane::app::qt
