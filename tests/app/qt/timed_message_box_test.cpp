/*
 * Checks that a timed message box shows its title and text unchanged and closes without a click,
 * read by a timer that fires inside the blocking call.
 */
#include "app/qt/timed_message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "tests/app/qt/qt_test_support.h"

namespace corvane::app::qt {
namespace {

using namespace std::chrono_literals;

TEST(TimedMessageBoxTest, ShowsTheMessageAndClosesByItself) {
    testing::TestApplication();
    QString title;
    QString text;
    QTimer::singleShot(0, [&] {
        // If no box is up at this tick, both strings stay empty and the comparisons below fail.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
        }
    });
    // Returns without anyone pressing OK.
    ShowTimedMessage(QStringLiteral("猫头鹰填表"), QStringLiteral("\r\n<b>版本</b>"), 200ms);
    EXPECT_EQ(title, QStringLiteral("猫头鹰填表"));
    EXPECT_EQ(text, QStringLiteral("\r\n<b>版本</b>"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace corvane::app::qt
