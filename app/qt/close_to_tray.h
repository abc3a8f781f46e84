#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <QObject>
#include <QWidget>

namespace corvane::app::qt {

// What the person chose when the window was closed while a job ran.
struct CloseAnswer {
    bool keepRunning = false;  // hide the window, the jobs go on, the tray brings it back
    bool remember = false;     // "记住我的选择": do not ask again
};

// Asks with a message box over `parent`.
CloseAnswer AskKeepRunningInTray(QWidget* parent);

// The choice remembered in the view's settings file, group [tray]; nothing when the person
// has not asked for it to be remembered.
std::optional<bool> RememberedKeepRunning(const std::filesystem::path& viewSettings);
void RememberKeepRunning(const std::filesystem::path& viewSettings, bool keepRunning);

// Watches the close requests of a window that has a tray icon to come back from: while a
// job runs it asks once (or follows the remembered answer) whether to keep running in the
// tray, and then hides the window instead of letting it close. Every other close goes on
// to the window's own handling untouched.
class CloseToTray final : public QObject {
    Q_OBJECT

public:
    using Asker = std::function<CloseAnswer(QWidget* window)>;

    CloseToTray(QWidget& window, std::filesystem::path viewSettings,
                std::function<bool()> jobRunning, Asker ask = &AskKeepRunningInTray);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool KeepRunning();

    QWidget& window_;
    std::filesystem::path viewSettings_;
    std::function<bool()> jobRunning_;
    Asker ask_;
};

}  // namespace corvane::app::qt
