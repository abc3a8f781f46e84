#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/notification_digest.h"
#include "app/notification_watch.h"
#include "app/qt/desktop_tray.h"
#include "form/app_context.h"

class QWidget;

namespace corvane::app::qt {

// The tray of the main window put together: its tooltip and menu read and click the form,
// and the notification summaries of what the jobs write there go out through it. The
// view's settings file <run folder>/data/view.ini keeps the close choice.
class WindowTray {
public:
    // `quit`: the window's own close. `loadingTasks`: true while the download list is
    // filled from the task files.
    WindowTray(QWidget& window, form::AppContext& context, std::function<void()> quit,
               std::function<bool()> loadingTasks,
               bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable());
    ~WindowTray();
    WindowTray(const WindowTray&) = delete;
    WindowTray& operator=(const WindowTray&) = delete;

    bool Present() const { return tray_->Present(); }

private:
    std::unique_ptr<DesktopTray> tray_;
    std::optional<NotificationDigest> digest_;
    std::optional<NotificationWatch> watch_;
};

}  // namespace corvane::app::qt
