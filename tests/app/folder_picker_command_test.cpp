/*
 * Runs the save-folder command against a recording UI, once for each answer the picker can give.
 * Every case builds a fresh UI and form context, so nothing carries over from one answer to the
 * next. Afterwards it checks the directory box as well as the title and the preselected folder the
 * picker was opened with.
 */
#include "app/folder_picker_command.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/recording_ui_services.h"

namespace corvane::app {
namespace {

TEST(PickSaveFolder, WritesTheTrimmedChoiceAndLeavesTheBoxOnCancel) {
    struct Case {
        std::optional<std::string> answer;
        std::string box;
    };
    // Deliberately not the preselected folder, /opt/corvane/down: a cancel that wrote the
    // preselection into the box would show.
    const std::string before = "/run/down";
    const Case cases[] = {
        {"/home/user/视频", "/home/user/视频"},
        {"  /home/user/My Videos \t", "/home/user/My Videos"},
        {std::nullopt, before},  // cancelled
        {"", before},
        {"   ", before},  // nothing but blanks is no folder
    };
    const std::filesystem::path runFolder = "/opt/corvane";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>"));
        form::RecordingUiServices ui;
        form::AppContext context(runFolder, form::AppConfig{}, ui);
        context.Form().SetText("编辑框_保存目录", before);
        ui.AnswerFolderPicker(c.answer);
        PickSaveFolder(context);
        EXPECT_EQ(context.Form().Text("编辑框_保存目录"), c.box);
        EXPECT_EQ(ui.PickerTitle(), "请选择一个文件夹");
        EXPECT_EQ(ui.PickerPreselected(), runFolder / "down");
    }
}

}  // namespace
}  // namespace corvane::app
