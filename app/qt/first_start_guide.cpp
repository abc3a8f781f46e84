/*
 * Shows a first-use dialog unless a flag in the run folder's INI file says it was shown before.
 * ShowFirstStartGuideOnce reads the flag, stores it, and only then builds the dialog from the
 * texts of FirstStartSteps, one label per step. It returns while the dialog is still open.
 */
#include "app/qt/first_start_guide.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "app/qt/qt_text.h"

namespace corvane::app::qt {

namespace {

// The view's own settings, apart from data/setsoft.ini; each feature keeps a group of its own.
const QString kShownKey = QStringLiteral("firstStart/shown");

QString ViewSettingsPath(const std::filesystem::path& runFolder) {
    return PathToQString(runFolder / "data" / "view.ini");
}

QLabel* CaptionedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    label->setWordWrap(true);
    // Plain text keeps Qt from guessing at rich text, so a step is shown exactly as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

QStringList FirstStartSteps() {
    return {
        QStringLiteral("1. 启动浏览器：在「模拟模拟采集」页点「启动浏览器」，等浏览器打开网站。"),
        QStringLiteral("2. 添加作者：在「监控作者功能」页的「监控作者列表（一行一个）」框里，"
                       "一行填一个作者 id 或作者主页地址（https://www.ixigua.com/home/作者id/）；"
                       "或在浏览器里打开作者主页后点「监控此作者」。"),
        QStringLiteral(
            "3. 开始监控：在同一页点「开始监控」，找到的视频排进「视频下载任务」页的列表。"),
        QStringLiteral("4. 开始下载：在「视频下载任务」页点「开始下载」，视频存进「通用设置」页的"
                       "「下载视频保存文件夹」。"),
    };
}

QDialog* ShowFirstStartGuideOnce(QWidget* window, const std::filesystem::path& runFolder) {
    QSettings settings(ViewSettingsPath(runFolder), QSettings::IniFormat);
    // A missing file or key reads as false, so a new run folder gets the guide.
    if (settings.value(kShownKey, false).toBool()) {
        return nullptr;
    }
    // Remembered before it shows: a window closed with the dialog still open has shown it.
    settings.setValue(kShownKey, true);
    // Writes the flag out now instead of leaving it to a later save by QSettings.
    settings.sync();

    auto* dialog = new QDialog(window);
    dialog->setObjectName(QString::fromLatin1(kFirstStartGuideName));
    // Closing the dialog, by its button too, deletes it, so the returned pointer is valid only
    // until then; a caller that keeps it needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    const QString title = QStringLiteral("第一次使用：四步开始");
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);

    auto* layout = new QVBoxLayout(dialog);
    for (const QString& step : FirstStartSteps()) {
        layout->addWidget(CaptionedLabel(step, dialog));
    }
    auto* buttons = new QDialogButtonBox(dialog);
    const QString ok = QStringLiteral("确定");
    QPushButton* okButton = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    okButton->setAccessibleName(ok);
    okButton->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(480);
    // show, unlike exec, runs no event loop of its own, so the call returns at once.
    dialog->show();
    return dialog;
}

}  // namespace corvane::app::qt
