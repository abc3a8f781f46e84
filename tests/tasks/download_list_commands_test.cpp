/*
 * Checks that opening a finished row's saved folder hands the desktop the parent folder of the
 * remembered file, and that a refusal becomes one window message. A recording UI service takes the
 * desktop's place, so the test sets its answer and reads back both the requests and the messages.
 */
#include "tasks/download_list_commands.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form/list_vocabulary.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::tasks {
namespace {

namespace columns = form::download_columns;

// 打开所在文件夹 on a done row whose folder exists: what the user hears when the desktop
// opens it, and when it cannot (no file manager).
TEST(OpenSavedFolderTest, AFolderTheDesktopCannotOpenIsSaidInTheWindow) {
    test_support::TempDir run("corvane-open-folder");
    form::RecordingUiServices ui;
    form::AppContext context(run.Path(), form::AppConfig{}, ui);
    DownloadActivity activity;
    const std::filesystem::path folder = run.Path() / "down";
    std::filesystem::create_directories(folder);
    // Only the folder is created, never 视频.mp4; the same id goes into the row's article cell to
    // tie the two together.
    activity.RememberSaved("6900000000000000001", folder / "视频.mp4");
    std::vector<std::string> cells(columns::kDownloadProgress + 1);
    cells[columns::kStatus] = form::download_status::kDone;
    cells[columns::kArticleId] = "6900000000000000001";
    context.Form().AppendNumberedRow(kVideoWorker.list, cells);
    context.Form().SetSelection(kVideoWorker.list, 0);

    OpenSavedFolder(context, activity, kVideoWorker);
    EXPECT_EQ(ui.Opened(), std::vector<std::filesystem::path>{folder});
    EXPECT_TRUE(ui.Messages().empty());

    ui.AnswerOpenWith(false);
    OpenSavedFolder(context, activity, kVideoWorker);
    // A refused request is recorded too, so the count reaches two.
    EXPECT_EQ(ui.Opened().size(), 2u);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"无法打开文件夹：" + folder.string()});
}

}  // namespace
}  // namespace corvane::tasks
