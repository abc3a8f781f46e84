/*
 * Brings pasted and dropped addresses, and the adder's request to open the dialog, to one
 * LinkDialog. The event filter sits on the window for drags and drops and on the download list for
 * the paste keys; both pass their text to AddNow, which fills the dialog and starts the addition.
 * The dialog's submit function leads back to the adder, which does the work and answers the
 * dialog.
 */
#include "app/qt/link_intake.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "app/qt/link_dialog.h"
#include "app/qt/main_window.h"

namespace corvane::app::qt {

namespace {

constexpr const char* kDownloadList = "超级列表框1";

bool CarriesLinks(const QMimeData* data) {
    return data != nullptr && (data->hasUrls() || data->hasText());
}

// The dropped links one a line, or the dropped text as it is.
QString LinesOf(const QMimeData& data) {
    if (data.hasUrls()) {
        QStringList lines;
        for (const QUrl& url : data.urls()) {
            lines.push_back(url.toString());
        }
        return lines.join('\n');
    }
    return data.text();
}

}  // namespace

LinkIntake::LinkIntake(MainWindow& window, collect::LinkAdder& adder)
    : window_(window), adder_(adder) {
    adder_.SetDialogOpener([this] { OpenDialog(); });
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
    if (QWidget* list = window_.Control(kDownloadList)) {
        list->installEventFilter(this);
    }
}

LinkIntake::~LinkIntake() {
    // The opener captures this object, so it is taken back before the object goes. The dialog's
    // submit function captures it too, hence the delete; if the window has already deleted its
    // child, the pointer is null and the delete does nothing.
    adder_.SetDialogOpener({});
    delete dialog_.data();
}

// Closing the dialog only hides it, so the next call finds the same one with its text and results;
// a new one is built only when none exists.
LinkDialog* LinkIntake::OpenDialog() {
    if (dialog_.isNull()) {
        dialog_ = new LinkDialog(
            [this](std::string lines, LinkDialog::Done done) {
                return adder_.AddLinesInBackground(std::move(lines), std::move(done));
            },
            &window_);
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    return dialog_.data();
}

void LinkIntake::AddNow(const QString& lines) {
    if (lines.trimmed().isEmpty()) {
        return;
    }
    LinkDialog* dialog = OpenDialog();
    dialog->AppendLines(lines);
    // This submits the whole text box, so lines left from an earlier round go along with the new
    // ones.
    dialog->AddLines();
}

bool LinkIntake::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (watched == window_.Control(kDownloadList) && key->matches(QKeySequence::Paste)) {
                // The override is taken so that no shortcut of the window gets the keys first.
                event->accept();
                // Qt sends ShortcutOverride first and, once that is accepted, the same keys as a
                // KeyPress. Adding on both would paste the text twice.
                if (event->type() == QEvent::KeyPress) {
                    AddNow(QGuiApplication::clipboard()->text());
                }
                return true;
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            // Accepting the drag here is what lets a Drop follow.
            if (watched == &window_ &&
                CarriesLinks(static_cast<QDragMoveEvent*>(event)->mimeData())) {
                static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
                return true;
            }
            break;
        case QEvent::Drop:
            if (auto* drop = static_cast<QDropEvent*>(event);
                watched == &window_ && CarriesLinks(drop->mimeData())) {
                drop->acceptProposedAction();
                AddNow(LinesOf(*drop->mimeData()));
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane::app::qt
