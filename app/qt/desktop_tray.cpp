/*
 * Builds the tray icon and its menu in the constructor, then keeps the tooltip current from a
 * one-second timer. Menu clicks go to the callbacks in TrayActions, apart from showing the window,
 * which is done here. Everything hangs on icon_: without a tray it stays null, the timer is not
 * started and Notify does nothing. The icon has to exist before the first Refresh, which reads and
 * sets its tooltip.
 */
#include "app/qt/desktop_tray.h"

#include <chrono>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QWidget>

#include "app/qt/close_to_tray.h"
#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {
constexpr std::chrono::seconds kRefreshInterval{1};
}  // namespace

DesktopTray::DesktopTray(QWidget& window, TrayActions actions, std::filesystem::path viewSettings,
                         bool trayAvailable)
    : window_(window), actions_(std::move(actions)) {
    if (!trayAvailable) {
        return;
    }
    // setContextMenu takes no ownership, so menu_ owns the menu.
    menu_ = std::make_unique<QMenu>();
    const auto add = [this](const char* caption, std::function<void()> run) {
        QAction* action = menu_->addAction(QString::fromUtf8(caption));
        connect(action, &QAction::triggered, this, [run = std::move(run)] {
            // Calling an empty std::function throws, so an entry whose action was left unset does
            // nothing.
            if (run) {
                run();
            }
        });
    };
    add("显示窗口", [this] { ShowWindow(); });
    add("开始下载", actions_.startDownloads);
    add("停止所有", actions_.stopAll);
    menu_->addSeparator();
    add("退出", actions_.quit);

    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) {
        icon = window_.style()->standardIcon(QStyle::SP_ComputerIcon);
    }
    icon_ = new QSystemTrayIcon(icon, this);
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    ShowWindow();
                }
            });
    closeToTray_ = new CloseToTray(window_, std::move(viewSettings), actions_.jobRunning);
    // The window may be hidden with the jobs going on; only the tray's 退出 or a close
    // that is let through ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(&refresh_, &QTimer::timeout, this, &DesktopTray::Refresh);
    refresh_.start(kRefreshInterval);
    // Run once by hand so the tooltip is set before the icon appears, not a second later.
    Refresh();
    icon_->show();
}

DesktopTray::~DesktopTray() {
    refresh_.stop();
    // The window may already have deleted this child; the QPointer is then null and the delete
    // does nothing.
    delete closeToTray_.data();
}

void DesktopTray::Notify(std::string_view title, std::string_view body) {
    if (icon_) {
        icon_->showMessage(ToQString(title), ToQString(body), QSystemTrayIcon::Information);
    }
}

void DesktopTray::ShowWindow() {
    // raise and activateWindow do not show a hidden window, so it is shown first.
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

void DesktopTray::Refresh() {
    if (actions_.stateText) {
        const QString tooltip = ToQString(actions_.stateText());
        if (icon_->toolTip() != tooltip) {
            icon_->setToolTip(tooltip);
        }
    }
    if (actions_.everySecond) {
        actions_.everySecond();
    }
}

}  // namespace corvane::app::qt
