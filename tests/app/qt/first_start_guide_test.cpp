/*
 * Checks that the first-start guide appears once per run folder, as a non-modal child of the
 * window, and that the folder's view.ini remembers it. One test walks through showing, reading,
 * closing and asking again; the other destroys the owning window while the guide is open and then
 * reads the mark from disk. A null result from the show call means the folder has already had its
 * guide.
 */
#include "app/qt/first_start_guide.h"

#include <fstream>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/qt/qt_text.h"
#include "tests/app/qt/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace corvane::app::qt {
namespace {

using testing::ProcessEventsUntil;
using testing::TestApplication;

class FirstStartGuideTest : public ::testing::Test {
protected:
    std::filesystem::path ViewSettings() const { return runFolder_.Path() / "data" / "view.ini"; }

    // Made before any widget.
    QApplication& application_ = TestApplication();
    test_support::TempDir runFolder_;
    // Declared after the folder, so it is destroyed first, along with a guide still parented to
    // it.
    QWidget window_;
};

TEST_F(FirstStartGuideTest, ShowsTheStepsOnceWithoutHoldingUpTheWindow) {
    window_.show();
    // A QPointer, because the wait after the click needs a pointer that turns null when the dialog
    // is deleted.
    QPointer<QDialog> dialog = ShowFirstStartGuideOnce(&window_, runFolder_.Path());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), &window_);

    // Every step is there, in order, each readable by its caption.
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    const QStringList steps = FirstStartSteps();
    ASSERT_EQ(labels.size(), steps.size());
    // The loop indexes this array by step, so a new step needs its button's caption here at the
    // same position.
    const char* buttons[] = {"启动浏览器", "添加作者", "开始监控", "开始下载"};
    for (qsizetype i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i]->text(), steps[i]);
        EXPECT_EQ(labels[i]->accessibleName(), steps[i]);
        EXPECT_TRUE(steps[i].contains(ToQString(buttons[i]))) << steps[i].toStdString();
    }

    // OK closes it, and it goes away.
    QPushButton* ok = dialog->findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->accessibleName(), QStringLiteral("确定"));
    ok->click();
    EXPECT_TRUE(ProcessEventsUntil([&] { return dialog.isNull(); }));

    // The window's next start on the same folder does not show it again; another folder's
    // first start does, and the view's other groups are left as they were.
    EXPECT_EQ(ShowFirstStartGuideOnce(&window_, runFolder_.Path()), nullptr);
    test_support::TempDir otherFolder;
    // An ofstream does not create folders, so "data" has to exist before the file is written.
    std::filesystem::create_directories(otherFolder.Path() / "data");
    std::ofstream(otherFolder.Path() / "data" / "view.ini") << "[columns]\nwidths=120\n";
    QPointer<QDialog> other = ShowFirstStartGuideOnce(&window_, otherFolder.Path());
    ASSERT_NE(other, nullptr);
    other->close();
    const QSettings kept(PathToQString(otherFolder.Path() / "data" / "view.ini"),
                         QSettings::IniFormat);
    EXPECT_EQ(kept.value("columns/widths").toString(), QStringLiteral("120"));
    EXPECT_TRUE(kept.value("firstStart/shown").toBool());
}

TEST_F(FirstStartGuideTest, IsRememberedEvenWhenTheWindowClosesWithItOpen) {
    {
        // On the heap so that it can be deleted with the guide still open. The guide goes down
        // with its parent and OK is never pressed, so the mark must not depend on the user
        // confirming.
        auto* window = new QWidget;
        ShowFirstStartGuideOnce(window, runFolder_.Path());
        delete window;
    }
    const QSettings view(PathToQString(ViewSettings()), QSettings::IniFormat);
    EXPECT_TRUE(view.value("firstStart/shown").toBool());
    EXPECT_EQ(ShowFirstStartGuideOnce(&window_, runFolder_.Path()), nullptr);
}

}  // namespace
}  // namespace corvane::app::qt
