/*
 * Exercises the Qt desktop services from the GUI thread and from worker threads, with real
 * widgets. A worker's call is started with std::async or std::thread while the test thread keeps
 * turning the event loop, because the call is served there. Where a call blocks the test thread in
 * a nested loop, as a message box or a popup menu does, a QTimer set up beforehand plays the user
 * from inside that loop. The last test waits with form::PumpedDelay instead, after installing the
 * Qt event pump.
 */
#include "app/qt/qt_ui_services.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/qt/qt_event_pump.h"
#include "app/qt/qt_text.h"
#include "form/pumped_delay.h"
#include "tests/app/qt/qt_test_support.h"

namespace corvane::app::qt {
namespace {

using namespace std::chrono_literals;
using testing::ProcessEventsUntil;

// Made first, so that the fixture's widgets find their QApplication.
struct WithApplication {
    WithApplication() { testing::TestApplication(); }
};

// Bases are constructed before members, so the application has to come in through a base: a
// QWidget built before any QApplication exists aborts the process.
class QtUiServicesTest : public ::testing::Test, private WithApplication {
protected:
    QtUiServicesTest() {
        owner_.setWindowTitle(QStringLiteral("Corvanev9.3"));
        ui_.Attach(&owner_, &form_);
    }

    QWidget owner_;
    form::FormModel form_;
    // Declared last and so destroyed first, while the widget and the form whose addresses it was
    // given in Attach still exist.
    QtUiServices ui_;
};

TEST_F(QtUiServicesTest, AMessageFromAWorkerWaitsForOkOnTheGuiThread) {
    const std::string text = "下载完成 <b>不是标记</b>";
    // The box runs its own event loop inside the GUI thread's; the user is played by a
    // timer that ticks inside it.
    std::string seenText;
    QString seenTitle;
    // Starts as a value other than the expected PlainText, so the check below fails if the box was
    // never seen.
    Qt::TextFormat seenFormat = Qt::AutoText;
    QWidget* seenOwner = nullptr;
    bool returnedEarly = false;
    // Declared ahead of the timer's lambda, which captures it by reference. The timer can tick
    // only once the event loop turns, and by then the future has been assigned.
    std::future<void> shown;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks that come before the box is up do nothing; the next one, 5 ms later, looks again.
        if (!box) {
            return;
        }
        seenText = ToUtf8(box->text());
        seenTitle = box->windowTitle();
        seenFormat = box->textFormat();
        seenOwner = box->parentWidget();
        // Has to be read before the click: with the box still open, the worker must still be
        // inside ShowMessage.
        returnedEarly = shown.wait_for(0ms) == std::future_status::ready;
        box->button(QMessageBox::Ok)->click();
        user.stop();
    });
    user.start(5);
    shown = std::async(std::launch::async, [&] { ui_.ShowMessage(text); });
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return shown.wait_for(0ms) == std::future_status::ready; }));
    EXPECT_EQ(seenText, text);
    EXPECT_EQ(seenFormat, Qt::PlainText);
    EXPECT_EQ(seenTitle, QStringLiteral("Corvanev9.3"));
    EXPECT_EQ(seenOwner, &owner_);
    EXPECT_FALSE(returnedEarly) << "returns only when dismissed";
}

TEST_F(QtUiServicesTest, TheClipboardIsSetFromAnyThread) {
    auto copied = std::async(std::launch::async,
                             [&] { ui_.SetClipboardText("https://p3.example/封面.jpg"); });
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return copied.wait_for(0ms) == std::future_status::ready; }));
    EXPECT_EQ(ToUtf8(QGuiApplication::clipboard()->text()), "https://p3.example/封面.jpg");
    // On the GUI thread the text must be there as soon as the call returns, since no event loop
    // turns before the check.
    ui_.SetClipboardText("同一线程");
    EXPECT_EQ(ToUtf8(QGuiApplication::clipboard()->text()), "同一线程");
}

TEST_F(QtUiServicesTest, AChosenMenuItemRunsItsCommandAfterTheMenuCloses) {
    std::vector<std::string> ran;
    for (std::string_view item : {"加载本地任务", "清空下载列表"}) {
        // The item is captured by value because the loop variable is gone when the command runs;
        // the view itself points at a literal, which lives on.
        form_.SetCommand(*form::CommandName::FindMenuItem("下载菜单", item), [&ran, item] {
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            ran.emplace_back(item);
        });
    }
    QStringList items;
    // Queued before ShowPopupMenu, which does not return until the menu has closed. An ASSERT in
    // here leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(
            ProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(ToUtf8(menu->objectName()), "下载菜单");
        for (QAction* action : menu->actions()) {
            items << action->text();
        }
        // Index 2 counts from 0, so this is the third of the six entries, 清空下载列表, and Return
        // triggers it.
        menu->setActiveAction(menu->actions().at(2));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &enter);
    });
    ui_.ShowPopupMenu("下载菜单");
    EXPECT_EQ(items,
              (QStringList{QString::fromUtf8("加载本地任务"), QString::fromUtf8("删除所有本地任务"),
                           QString::fromUtf8("清空下载列表"), QString::fromUtf8("复制封面"),
                           QString::fromUtf8("重试失败任务"), QString::fromUtf8("打开所在文件夹")}));
    EXPECT_EQ(ran, std::vector<std::string>{"清空下载列表"});

    // Escaping runs nothing; a name that is no menu shows nothing.
    QTimer::singleShot(0, [] {
        ASSERT_TRUE(
            ProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::activePopupWidget(), &escape);
    });
    ui_.ShowPopupMenu("下载菜单");
    // No timer is queued for this call, so a menu opened here would have nobody to close it.
    ui_.ShowPopupMenu("按钮_下载");
    EXPECT_EQ(ran.size(), 1u);
}

TEST(QtEventPump, APumpedDelayOnTheGuiThreadKeepsDeliveringEvents) {
    testing::TestApplication();
    InstallQtEventPump();
    ASSERT_TRUE(form::OnWindowThread());
    bool delivered = false;
    // A zero timer fires only when events are processed, so a delay that merely slept would leave
    // the flag false.
    QTimer::singleShot(0, [&] { delivered = true; });
    EXPECT_TRUE(form::PumpedDelay(30));
    EXPECT_TRUE(delivered);

    // A worker's call to the desktop services is served while the GUI thread waits.
    QtUiServices ui;
    std::atomic<bool> copied{false};
    std::thread worker([&] {
        ui.SetClipboardText("在等待中");
        copied = true;
    });
    // The flag ends the wait early; the 200 rounds only bound it.
    for (int i = 0; i < 200 && !copied; ++i) {
        form::PumpedDelay(10);
    }
    worker.join();
    EXPECT_TRUE(copied);
    EXPECT_EQ(ToUtf8(QGuiApplication::clipboard()->text()), "在等待中");
    EXPECT_TRUE(form::PumpedDelay(0));
}

}  // namespace
}  // namespace corvane::app::qt
