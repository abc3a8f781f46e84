/*
 * Intercepts a window's close event and, while a job runs, may turn it into hiding the window. The
 * filter first looks for a remembered answer in the settings file and asks the person only when
 * there is none. The answer is written back only if the person ticked the box. The file is read
 * again at each such close, so no copy of the choice is held in memory.
 */
#include "app/qt/close_to_tray.h"

#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QMessageBox>
#include <QSettings>

#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {
const QString kKeepRunningKey = QStringLiteral("tray/keepRunningOnClose");
}  // namespace

CloseAnswer AskKeepRunningInTray(QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Corvane"),
                    QStringLiteral("最小化到托盘继续运行？"), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setInformativeText(QStringLiteral("选“否”会结束正在运行的任务并关闭软件。"));
    box.setDefaultButton(QMessageBox::Yes);
    auto* remember = new QCheckBox(QStringLiteral("记住我的选择"), &box);
    remember->setAccessibleName(remember->text());
    box.setCheckBox(remember);
    // Blocks until the box is answered. Escape counts as No, the only button with a rejecting
    // role, and so lets the window close.
    const bool keepRunning = box.exec() == QMessageBox::Yes;
    return {keepRunning, remember->isChecked()};
}

std::optional<bool> RememberedKeepRunning(const std::filesystem::path& viewSettings) {
    const QSettings settings(PathToQString(viewSettings), QSettings::IniFormat);
    const QVariant value = settings.value(kKeepRunningKey);
    // An absent key has to stay distinct from a stored false: the first leads to the question, the
    // second closes without asking.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toBool();
}

void RememberKeepRunning(const std::filesystem::path& viewSettings, bool keepRunning) {
    QSettings settings(PathToQString(viewSettings), QSettings::IniFormat);
    settings.setValue(kKeepRunningKey, keepRunning);
    // Writes the file at once, since after a No the program may be about to end.
    settings.sync();
}

CloseToTray::CloseToTray(QWidget& window, std::filesystem::path viewSettings,
                         std::function<bool()> jobRunning, Asker ask)
    : QObject(&window),
      window_(window),
      viewSettings_(std::move(viewSettings)),
      jobRunning_(std::move(jobRunning)),
      ask_(std::move(ask)) {
    window_.installEventFilter(this);
}

bool CloseToTray::eventFilter(QObject* watched, QEvent* event) {
    // The order matters: KeepRunning may open a dialog and write settings, so it comes last, after
    // the event is known to be a close of this window and a job is running.
    if (watched != &window_ || event->type() != QEvent::Close || !jobRunning_() || !KeepRunning()) {
        return QObject::eventFilter(watched, event);
    }
    // Taken here, the close never reaches the window: its handler would end the program.
    event->ignore();
    window_.hide();
    return true;
}

bool CloseToTray::KeepRunning() {
    if (const std::optional<bool> remembered = RememberedKeepRunning(viewSettings_)) {
        return *remembered;
    }
    const CloseAnswer answer = ask_(&window_);
    if (answer.remember) {
        RememberKeepRunning(viewSettings_, answer.keepRunning);
    }
    return answer.keepRunning;
}

}  // namespace corvane::app::qt
