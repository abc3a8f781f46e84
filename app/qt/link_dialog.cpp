/*
 * Takes lines of addresses, hands them to the submit function and lists what became of each.
 * AddLines disables the button and starts the work; the answer is queued to the application
 * object's thread, where ShowResults fills the list, puts back the lines that were not recognised
 * and enables the button again. The dialog may be destroyed while an answer is on its way, so the
 * callback holds only a guarded pointer to it.
 */
#include "app/qt/link_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {

constexpr const char* kLinesCaption = "视频或作者主页地址（一行一个）";
constexpr const char* kResultsCaption = "结果";

// The label starts without a parent; adding it to the dialog's layout gives it one, which then
// deletes it.
QLabel* CaptionFor(const char* caption, QWidget* buddy) {
    auto* label = new QLabel(ToQString(caption));
    label->setBuddy(buddy);
    buddy->setAccessibleName(ToQString(caption));
    return label;
}

}  // namespace

LinkDialog::LinkDialog(Submit submit, QWidget* parent)
    : QDialog(parent),
      submit_(std::move(submit)),
      lines_(new QPlainTextEdit(this)),
      add_(new QPushButton(ToQString("添加"), this)),
      results_(new QListWidget(this)) {
    setWindowTitle(ToQString("添加链接"));
    lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    add_->setAccessibleName(add_->text());
    add_->setDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(add_, QDialogButtonBox::ActionRole);
    // The Close button has the reject role, so pressing it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, &LinkDialog::AddLines);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CaptionFor(kLinesCaption, lines_));
    // The stretch factors 2 and 1 share spare height so that the text box gets two thirds and the
    // results one third.
    layout->addWidget(lines_, 2);
    layout->addWidget(CaptionFor(kResultsCaption, results_));
    layout->addWidget(results_, 1);
    layout->addWidget(buttons);
    resize(640, 420);
}

void LinkDialog::AppendLines(const QString& lines) {
    QString text = lines_->toPlainText();
    // Without the line break the first new address would run into the last one already there: "a"
    // and "b" must become "a" over "b", not "ab".
    if (!text.isEmpty() && !text.endsWith('\n')) {
        text += '\n';
    }
    lines_->setPlainText(text + lines);
}

void LinkDialog::AddLines() {
    const std::string text = ToUtf8(lines_->toPlainText());
    // Blank text returns before the button is disabled, as no answer would come to enable it
    // again.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        return;
    }
    add_->setEnabled(false);
    QPointer<LinkDialog> self(this);
    const bool started = submit_(text, [self](std::vector<collect::AddedLink> added) {
        // From the worker: the dialog may be gone by the time the titles are read, so it is
        // looked for on the window's thread, through the application that outlives it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, added = std::move(added)] {
                // The check runs where the dialog lives and is deleted, so it cannot disappear
                // between the check and the call.
                if (!self.isNull()) {
                    self->ShowResults(added);
                }
            },
            Qt::QueuedConnection);
    });
    // Nothing was started, so ShowResults will not run to enable the button; the text stays in the
    // box for another try.
    if (!started) {
        add_->setEnabled(true);
    }
}

void LinkDialog::ShowResults(const std::vector<collect::AddedLink>& added) {
    results_->clear();
    QString unrecognised;
    for (const collect::AddedLink& link : added) {
        results_->addItem(ToQString(collect::AddedLinkText(link)));
        if (link.outcome == collect::AddedLink::Outcome::kUnrecognised) {
            unrecognised += ToQString(link.line) + '\n';
        }
    }
    // What was taken leaves the box; what was not stays, to be corrected and added again.
    lines_->setPlainText(unrecognised);
    add_->setEnabled(true);
}

}  // namespace corvane::app::qt
