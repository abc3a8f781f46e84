#include "app/qt/qt_ui_services.h"

#include <utility>

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include "app/qt/qt_text.h"
#include "form/control_inventory.h"

namespace corvane::app::qt {

namespace {

// Runs `work` on the GUI thread and returns when it has run there.
//
// Widgets, dialogs and the clipboard may only be touched on the GUI thread, and every
// service promises its result on return (the folder the user picked, a message box that
// was dismissed), so a worker's call is queued to the GUI thread and the worker blocks
// until it ran. This cannot deadlock as long as the GUI thread never blocks on a worker:
// it never joins one, and it waits only in PumpedDelay's nested event loop, which keeps
// delivering these calls. On the GUI thread itself the work simply runs.
template <typename Work>
void OnGuiThread(Work&& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return;
    }
    if (QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

}  // namespace

void QtUiServices::Attach(QWidget* window, form::FormModel* form) {
    window_ = window;
    form_ = form;
}

void QtUiServices::ShowMessage(std::string_view text) {
    const QString message = ToQString(text);
    OnGuiThread([this, &message] {
        const QString title = window_ ? window_->windowTitle() : ToQString(form::kWindowCaption);
        QMessageBox box(QMessageBox::NoIcon, title, message, QMessageBox::Ok, window_);
        box.setObjectName(QStringLiteral("MessageBox"));
        // Messages carry outside text (titles, server answers): never read it as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

void QtUiServices::SetClipboardText(std::string_view text) {
    const QString copied = ToQString(text);
    OnGuiThread([&copied] { QGuiApplication::clipboard()->setText(copied); });
}

std::optional<std::string> QtUiServices::PickFolder(std::string_view title,
                                                    const std::filesystem::path& preselected) {
    const QString caption = ToQString(title);
    const QString start = PathToQString(preselected);
    QString chosen;
    OnGuiThread([&] {
        // Owned by no window, as the shell's own picker is.
        chosen =
            QFileDialog::getExistingDirectory(nullptr, caption, start, QFileDialog::ShowDirsOnly);
    });
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return ToUtf8(chosen);
}

void QtUiServices::ShowPopupMenu(std::string_view menu) {
    const form::ControlSpec* spec = form::FindControl(menu);
    if (!spec || spec->kind != form::ControlKind::kPopupMenu) {
        return;
    }
    OnGuiThread([this, spec] {
        QMenu popup(window_);
        popup.setObjectName(ToQString(spec->name));
        for (std::size_t i = 0; i < spec->items.size(); ++i) {
            QAction* action = popup.addAction(ToQString(spec->items[i]));
            action->setData(static_cast<qulonglong>(i));
        }
        QAction* chosen = popup.exec(QCursor::pos());
        // The command runs after the menu has closed, on this (the window's) thread.
        if (chosen && form_) {
            if (auto command = form::CommandName::FindMenuItem(
                    spec->name, spec->items[chosen->data().toULongLong()])) {
                form_->Click(*command);
            }
        }
    });
}

bool QtUiServices::OpenWithApplication(const std::filesystem::path& file) {
    const QUrl url = QUrl::fromLocalFile(PathToQString(file));
    bool opened = false;
    OnGuiThread([&] { opened = QDesktopServices::openUrl(url); });
    return opened;
}

}  // namespace corvane::app::qt
