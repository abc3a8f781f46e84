#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/notification_digest.h"

class QMenu;
class QWidget;

namespace corvane::app::qt {

class CloseToTray;

// What the tray's menu and tooltip use; the window's wiring fills it.
struct TrayActions {
    std::function<std::string()> stateText;  // the tooltip, read every second
    std::function<bool()> jobRunning;        // closing now would end a job
    std::function<void()> startDownloads;
    std::function<void()> stopAll;
    std::function<void()> quit;         // the window's own close, without the question
    std::function<void()> everySecond;  // e.g. handing on the notification summaries
};

// The tray icon of the window: its state in the tooltip, a menu 显示窗口 / 开始下载 /
// 停止所有 / 退出, the balloons of the notification summaries, and closing the window
// into the tray while a job runs. Where the desktop has no tray, there is none of it:
// no icon, no timer, and closing the window closes it as before.
class DesktopTray final : public QObject, public DesktopNotifier {
    Q_OBJECT

public:
    DesktopTray(QWidget& window, TrayActions actions, std::filesystem::path viewSettings,
                bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable());
    ~DesktopTray() override;
    DesktopTray(const DesktopTray&) = delete;
    DesktopTray& operator=(const DesktopTray&) = delete;

    bool Present() const { return icon_ != nullptr; }

    // Shows a balloon from the tray icon; nothing without a tray.
    void Notify(std::string_view title, std::string_view body) override;

    void ShowWindow();

private:
    void Refresh();

    QWidget& window_;
    TrayActions actions_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    QPointer<CloseToTray> closeToTray_;  // a child of the window, which may go first
    QTimer refresh_;
};

}  // namespace corvane::app::qt
