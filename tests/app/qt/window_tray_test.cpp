/*
 * Closes a real MainWindow under different conditions and checks whether it hides or goes on to
 * its close handler. The fixture counts both sides: closed_ rises when the handler runs, asked_
 * when the question callback is called, which replies with answer_. Watch() ties a CloseToTray to
 * the window through these callbacks, and a remembered choice lands in data/view.ini of the
 * temporary folder, where a later watcher finds it. The last two tests go through WindowTray
 * instead, without a tray and with one declared available.
 */
#include "app/qt/window_tray.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "app/qt/close_to_tray.h"
#include "app/qt/main_window.h"
#include "tests/app/qt/qt_test_support.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::app::qt {
namespace {

using testing::TestApplication;

class CloseToTrayTest : public ::testing::Test {
protected:
    CloseToTrayTest() : context_(runFolder_.Path(), form::AppConfig{}, ui_) {
        TestApplication();
        // Built in the body and held by pointer, because a widget needs the QApplication made on
        // the line before.
        window_ = std::make_unique<MainWindow>(context_);
        window_->SetCloseHandler([this] { ++closed_; });
    }

    // The window as a person closes it, shown first so that hiding it shows.
    void ShowAndClose() {
        window_->show();
        window_->close();
    }

    std::unique_ptr<CloseToTray> Watch() {
        // The callbacks read jobRunning_ and answer_ when they are called, so a test can change
        // either while the watcher lives.
        return std::make_unique<CloseToTray>(
            *window_, ViewSettings(), [this] { return jobRunning_; },
            [this](QWidget*) {
                ++asked_;
                return answer_;
            });
    }

    std::filesystem::path ViewSettings() const { return runFolder_.Path() / "data" / "view.ini"; }
    std::string ViewSettingsText() const {
        std::ifstream in(ViewSettings());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test_support::TempDir runFolder_{"corvane-tray"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    std::unique_ptr<MainWindow> window_;
    int closed_ = 0;
    int asked_ = 0;
    bool jobRunning_ = true;
    CloseAnswer answer_;
};

TEST_F(CloseToTrayTest, NothingRunningClosesWithoutAQuestion) {
    jobRunning_ = false;
    const auto watch = Watch();
    ShowAndClose();
    EXPECT_EQ(asked_, 0);
    EXPECT_EQ(closed_, 1);
}

TEST_F(CloseToTrayTest, ARememberedKeepRunningHidesTheWindowWithoutAskingAgain) {
    answer_ = {.keepRunning = true, .remember = true};
    {
        // The inner scope destroys this watcher, so the one made after it can know the choice only
        // from the file.
        const auto watch = Watch();
        ShowAndClose();
        EXPECT_EQ(asked_, 1);
        EXPECT_EQ(closed_, 0);
        EXPECT_TRUE(window_->isHidden());
        ShowAndClose();
        EXPECT_EQ(asked_, 1);
        EXPECT_TRUE(window_->isHidden());
    }
    EXPECT_NE(ViewSettingsText().find("[tray]\nkeepRunningOnClose=true"), std::string::npos)
        << ViewSettingsText();

    // The next start reads the choice from the file.
    const auto watch = Watch();
    ShowAndClose();
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(closed_, 0);
}

TEST_F(CloseToTrayTest, AnswersNotRememberedAreAskedEachTimeAndQuitClosesAsBefore) {
    const auto watch = Watch();
    answer_ = {.keepRunning = true, .remember = false};
    ShowAndClose();
    EXPECT_TRUE(window_->isHidden());
    answer_ = {.keepRunning = false, .remember = false};
    ShowAndClose();
    EXPECT_EQ(asked_, 2);
    EXPECT_EQ(closed_, 1);
    // Neither of the two answers asked to be remembered, so no choice may have been stored.
    EXPECT_EQ(RememberedKeepRunning(ViewSettings()), std::nullopt);

    answer_ = {.keepRunning = false, .remember = true};
    // The first close asks, taking asked_ from 2 to 3, and closes; the second follows the stored
    // answer without asking. Both reach the handler, so closed_ goes from 1 to 3.
    ShowAndClose();
    ShowAndClose();
    EXPECT_EQ(asked_, 3);
    EXPECT_EQ(closed_, 3);
    EXPECT_EQ(RememberedKeepRunning(ViewSettings()), false);
}

TEST_F(CloseToTrayTest, WithoutATrayClosingClosesAsBeforeAndNothingIsWatched) {
    // The offscreen desktop of the tests has no tray, like many a window manager.
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    int quits = 0;
    WindowTray tray(
        *window_, context_, [&quits] { ++quits; }, [] { return false; });
    EXPECT_FALSE(tray.Present());
    context_.Form().SetText("按钮_下载", "停止下载");  // a job runs
    ShowAndClose();
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(std::filesystem::exists(ViewSettings()));
}

TEST_F(CloseToTrayTest, WithATrayARunningJobKeepsTheWindowAsRemembered) {
    // Stored before the tray exists, so the close below has a choice to follow.
    RememberKeepRunning(ViewSettings(), true);
    WindowTray tray(
        *window_, context_, [] {}, [] { return false; }, /*trayAvailable=*/true);
    ASSERT_TRUE(tray.Present());
    context_.Form().SetText("按钮_下载", "停止下载");
    ShowAndClose();
    EXPECT_TRUE(window_->isHidden());
    EXPECT_EQ(closed_, 0);
    // With this caption no job counts as running, so the window closes although the stored choice
    // is to keep running.
    context_.Form().SetText("按钮_下载", "开始下载");
    ShowAndClose();
    EXPECT_EQ(closed_, 1);
}

}  // namespace
}  // namespace corvane::app::qt
