/*
 * Drives the adding of links from the user's side down to the form's lists. The first test gives a
 * dialog the real adder as its callback and checks the answer for each pasted line; the second
 * goes through the main window, where a button, a paste and a drop all end in one shared dialog.
 * Answers arrive from background work, so results are read only after events have been processed.
 * Later steps build on the videos and authors added by earlier ones, so their order matters.
 */
#include "app/qt/link_intake.h"

#include <memory>
#include <string>

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/qt/link_dialog.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_text.h"
#include "tests/app/qt/qt_test_support.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::app::qt {
namespace {

using testing::ProcessEventsUntil;
using testing::TestApplication;

// No browser and no article API: a queued video's title is its id.
class LinkIntakeTest : public ::testing::Test {
protected:
    // The application is created in the body, after the members; that is early enough because the
    // widgets are made in the tests themselves.
    LinkIntakeTest()
        : context_(run_.Path(), Config(), ui_),
          session_(context_),
          store_(context_, {}),
          adder_(context_, session_, store_) {
        TestApplication();
    }

    // Static because the initialiser list calls it while the fixture is still being built.
    static form::AppConfig Config() {
        form::AppConfig config;
        config.hosts.siteHost = "www.ixigua.com";
        config.hosts.siteDomain = "ixigua.com";
        return config;
    }

    static QStringList Results(const LinkDialog& dialog) {
        QStringList texts;
        for (int row = 0; row < dialog.Results()->count(); ++row) {
            texts.push_back(dialog.Results()->item(row)->text());
        }
        return texts;
    }

    // Waits for the dialog's answer and returns the result list.
    static QStringList AwaitResults(const LinkDialog& dialog, int rows) {
        // Both waits let the background answer arrive. They are EXPECTs, so after a timeout the
        // list is still returned and the caller's comparison shows what had come in by then.
        EXPECT_TRUE(ProcessEventsUntil([&] { return dialog.Results()->count() == rows; }));
        EXPECT_TRUE(ProcessEventsUntil([&] { return dialog.AddButton()->isEnabled(); }));
        return Results(dialog);
    }

    test_support::TempDir run_{"corvane-link-intake"};
    form::RecordingUiServices ui_;
    // The order of these members matters: the context is built from the folder and the services,
    // the session from the context, and the adder from context, session and store. Destruction
    // runs backwards, so each goes before what it was built from.
    form::AppContext context_;
    session::BrowserSession session_;
    tasks::TaskStore store_;
    collect::LinkAdder adder_;
};

TEST_F(LinkIntakeTest, TheDialogAddsThePastedLinesAndListsWhatBecameOfEach) {
    // The dialog knows only this callback; lines and completion handler are moved on to the adder,
    // whose answer fills the result list.
    LinkDialog dialog([this](std::string lines, LinkDialog::Done done) {
        return adder_.AddLinesInBackground(std::move(lines), std::move(done));
    });
    dialog.show();
    EXPECT_EQ(ToUtf8(dialog.AddButton()->accessibleName()), "添加");
    EXPECT_EQ(ToUtf8(dialog.LinesBox()->accessibleName()), "视频或作者主页地址（一行一个）");
    EXPECT_EQ(ToUtf8(dialog.Results()->accessibleName()), "结果");

    // Five lines give four results: the empty one is passed over, and the blank before the first
    // address does no harm. The last line is the bare id of the first video, so it counts as a
    // repeat within the same batch.
    dialog.LinesBox()->setPlainText(
        ToQString(" https://www.ixigua.com/7100000000000000001\n"
                  "https://www.ixigua.com/home/55/\n"
                  "\n"
                  "https://www.example.com/7100000000000000002\n"
                  "7100000000000000001\n"));
    dialog.AddButton()->click();
    EXPECT_EQ(AwaitResults(dialog, 4),
              (QStringList{ToQString("已加入下载：7100000000000000001"),
                           ToQString("已加入监控作者列表：55"),
                           ToQString("无法识别：https://www.example.com/7100000000000000002"),
                           ToQString("重复：7100000000000000001")}));
    // What was not understood stays for correcting.
    EXPECT_EQ(dialog.LinesBox()->toPlainText(),
              ToQString("https://www.example.com/7100000000000000002\n"));
    // One video and one author were taken; the author box holds an id per line, ended by CR LF.
    EXPECT_EQ(context_.Form().RowCount("超级列表框1"), 1u);
    EXPECT_EQ(context_.Form().Text("编辑框_网址list"), "55\r\n");

    // The same video again is not queued a second time.
    dialog.LinesBox()->setPlainText(ToQString("https://www.ixigua.com/i7100000000000000001/"));
    dialog.AddButton()->click();
    // The "i" before the id and the closing slash do not hide that it is the same video. As it was
    // queued by an earlier batch, the answer is "already in the download tasks" rather than
    // "repeated", and it quotes the address as typed.
    EXPECT_EQ(
        AwaitResults(dialog, 1),
        QStringList{ToQString("已在下载任务中：https://www.ixigua.com/i7100000000000000001/")});
    EXPECT_EQ(context_.Form().RowCount("超级列表框1"), 1u);
}

TEST_F(LinkIntakeTest, TheButtonAPasteOnTheDownloadListAndADropAllLeadToTheDialog) {
    MainWindow window(context_);
    adder_.RegisterCommands();
    // Declared after the window, so it is destroyed before the window it was given.
    LinkIntake intake(window, adder_);
    window.show();

    context_.Form().Click("按钮_添加链接");
    // The click creates the dialog as a child of the window. This pointer is used for the paste
    // and the drop as well, which works because they reuse the same dialog.
    auto* dialog = window.findChild<LinkDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->LinesBox()->toPlainText().isEmpty());

    QGuiApplication::clipboard()->setText(
        ToQString("7100000000000000003\nhttps://www.ixigua.com/home/8/"));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    // The key goes to the download list, not to a text box. Nobody presses the add button
    // afterwards: the paste itself starts the adding.
    QCoreApplication::sendEvent(window.Control("超级列表框1"), &paste);
    EXPECT_EQ(AwaitResults(*dialog, 2), (QStringList{ToQString("已加入下载：7100000000000000003"),
                                                     ToQString("已加入监控作者列表：8")}));

    // The drag and drop events only point to this data, so it has to outlive both.
    QMimeData links;
    links.setUrls({QUrl(ToQString("https://www.ixigua.com/video/7100000000000000004/")),
                   QUrl(ToQString("https://www.ixigua.com/home/8/"))});
    // A drop follows the drag's entry, which the window takes for links or text.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &links, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &links, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Author 8 came in with the paste above, so the drop reports it as already monitored, while
    // the new video is queued.
    EXPECT_EQ(AwaitResults(*dialog, 2), (QStringList{ToQString("已加入下载：7100000000000000004"),
                                                     ToQString("作者已在监控列表中：8")}));
    // One video from the paste and one from the drop.
    EXPECT_EQ(context_.Form().RowCount("超级列表框1"), 2u);
    EXPECT_EQ(window.findChildren<LinkDialog*>().size(), 1);
}

}  // namespace
}  // namespace corvane::app::qt
