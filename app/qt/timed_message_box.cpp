/*
 * Shows a plain-text box in a nested event loop that either the user or a timer ends.
 */
#include "app/qt/timed_message_box.h"

#include <QMessageBox>
#include <QTimer>

namespace corvane::app::qt {

void ShowTimedMessage(const QString& title, const QString& text,
                      std::chrono::milliseconds closeAfter) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("TimedMessageBox"));
    box.setTextFormat(Qt::PlainText);
    // With the box as context object, destroying it cancels a timer still pending.
    QTimer::singleShot(closeAfter, &box, &QMessageBox::accept);
    box.exec();
}

}  // namespace corvane::app::qt
