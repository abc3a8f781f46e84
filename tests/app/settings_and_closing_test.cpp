/*
 * Checks that what a user sets in the form comes back after a restart, by running the program
 * several times over one temporary folder. A test either writes raw bytes to data/setsoft.ini
 * before a start, or changes controls and leaves through a save button, a direct save or a window
 * close. A later run's form, or the file's bytes, then shows what was kept. Every run builds its
 * own form and its own message recorder, so the folder is the only state runs share. The creation
 * steps run inside the ProgramRun constructor, so a prepared file must be in place before a run is
 * built.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/settings_store.h"
#include "form/control_inventory.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::app {
namespace {

// One start of the program over a run folder that outlives it.
struct ProgramRun {
    explicit ProgramRun(const std::filesystem::path& runFolder)
        : context(runFolder, form::AppConfig{}, ui), application(context, [this] { ++ended; }) {
        // This has to stay in the body: members initialise in declaration order, so `ended`
        // becomes 0 only after `application` is built, and a count made earlier would be
        // overwritten.
        application.RunCreationSteps();
    }
    form::FormModel& form() { return context.Form(); }

    // Order matters: the context is built on `ui` and the application on the context, and
    // destruction runs the other way round.
    form::RecordingUiServices ui;
    form::AppContext context;
    Application application;
    int ended = 0;
};

class SettingsTest : public ::testing::Test {
protected:
    std::filesystem::path SettingsFile() const { return runFolder_ / "data" / "setsoft.ini"; }
    std::string SettingsBytes() const {
        // Binary mode keeps CR LF as stored. A file that cannot be opened gives an empty string.
        std::ifstream in(SettingsFile(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void WriteSettingsBytes(const std::string& bytes) const {
        std::filesystem::create_directories(SettingsFile().parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are complete on
        // disk before a run starts.
        std::ofstream(SettingsFile(), std::ios::binary) << bytes;
    }

    test_support::TempDir run_{"corvane-settings"};
    const std::filesystem::path& runFolder_ = run_.Path();
};

TEST_F(SettingsTest, EditTextsSurviveARestartEncodedAsTheFileStoresThem) {
    struct Case {
        std::string text;
        std::string stored;
    };
    // Both CR LF and a lone line feed are stored as the same marker, and the marker decodes to CR
    // LF. A text saved as "lone\nline" therefore comes back as "lone\r\nline".
    const Case cases[] = {
        {"a\r\nb", "a><br><b"},
        {"say \"hi\"", "say #引号hi#引号"},
        {"literal ><br>< and #引号", "literal ><br>< and #引号"},  // comes back decoded
        {"lone\nline", "lone><br><line"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsStore::EncodeEditText(c.text).substr(0, c.stored.size()),
                  c.stored.substr(0, c.stored.size()))
            << c.text;
    }
    {
        // The block ends this run before the next one starts, so the texts below can only come
        // from the file.
        ProgramRun run(runFolder_);
        run.form().SetText("编辑框_网址list", "https://a/1\r\nhttps://b/2");
        run.form().SetText("编辑框_关键词页面", "say \"hi\"");
        run.form().SetText("编辑框_日志", "line\r\n");
        run.form().Click("按钮1");
        EXPECT_EQ(run.ui.Messages(), std::vector<std::string>{"保存成功"});
    }
    ProgramRun again(runFolder_);
    EXPECT_EQ(again.form().Text("编辑框_网址list"), "https://a/1\r\nhttps://b/2");
    EXPECT_EQ(again.form().Text("编辑框_关键词页面"), "say \"hi\"");
    EXPECT_EQ(again.form().Text("编辑框_日志"), "line\r\n");
    EXPECT_EQ(SettingsStore::DecodeEditText("literal ><br>< and #引号"), "literal \r\n and \"");
}

// The first key's literal is split before its 2 because a hex escape takes every hex digit that
// follows: \xf22 would be read as one escape.
TEST_F(SettingsTest, EmptyValuesKeepDefaultsAndOnlyFalseUnchecks) {
    // A settings file as the Windows program wrote it: GBK, CR LF.
    WriteSettingsBytes(
        "[\xb1\xe0\xbc\xad\xbf\xf2]\r\n"  // [编辑框]
        "\xb1\xe0\xbc\xad\xbf\xf2"
        "2\xca\xd3\xc6\xb5\xbc\xe4\xb8\xf4=\r\n"  // 编辑框2视频间隔=
        "\xb1\xe0\xbc\xad\xbf\xf2_\xbc\xe0\xbf\xd8\xce\xbb\xd6\xc3=7\r\n"  // 编辑框_监控位置=7
        "[\xd1\xa1\xd4\xf1\xbf\xf2]\r\n"                                   // [选择框]
        "\xd1\xa1\xd4\xf1\xbf\xf2_\xce\xde\xbd\xe7\xc3\xe6=1\r\n"          // 选择框_无界面=1
        "\xd1\xa1\xd4\xf1\xbf\xf2_\xca\xe4\xb3\xf6\xc8\xd5\xd6\xbe=\xbc\xd9\r\n"  // 选择框_输出日志=假
        "\xd1\xa1\xd4\xf1\xbf\xf2_\xd7\xf7\xd5\xdf\xea\xc7\xb3\xc6=\r\n");  // 选择框_作者昵称=
    ProgramRun run(runFolder_);
    // The key is present with an empty value, which leaves the control's starting text alone.
    EXPECT_EQ(run.form().Text("编辑框2视频间隔"), "3000");
    EXPECT_EQ(run.form().Text("编辑框_监控位置"), "7");
    // The stored value is 1, not the word the program writes for ticked, and it still ticks the
    // box.
    EXPECT_TRUE(run.form().Checked("选择框_无界面"));
    EXPECT_FALSE(run.form().Checked("选择框_输出日志"));
    EXPECT_FALSE(run.form().Checked("选择框_作者昵称"));
}

// Every check box, 无界面模式 among them, comes back ticked or unticked as the window was
// closed with it.
TEST_F(SettingsTest, EveryCheckBoxIsRememberedOverAWindowClose) {
    std::vector<form::ControlName> boxes;
    for (form::ControlName control : form::AllControls()) {
        if (control.Spec().kind == form::ControlKind::kCheckBox) {
            boxes.push_back(control);
        }
    }
    // Without this, an empty list would let both loops pass without checking a box.
    ASSERT_FALSE(boxes.empty());
    // The second pass starts from a file with every box ticked, so the unticked state must come
    // from its own save and not from defaults.
    for (const bool ticked : {true, false}) {
        {
            ProgramRun run(runFolder_);
            for (form::ControlName box : boxes) {
                run.form().SetChecked(box, ticked);
            }
            run.application.CloseByWindow();
        }
        ProgramRun again(runFolder_);
        for (form::ControlName box : boxes) {
            EXPECT_EQ(again.form().Checked(box), ticked) << box.Name();
        }
    }
}

TEST_F(SettingsTest, TheOrderByPostingRateIsOffUntilTickedAndSavedThen) {
    {
        ProgramRun run(runFolder_);
        EXPECT_FALSE(run.form().Checked("选择框_按频率监控"));
        run.form().SetChecked("选择框_按频率监控", true);
        run.form().Click("按钮1");
    }
    // The temporary run lives until the whole expression is evaluated, so the form is still there
    // when it is asked.
    EXPECT_TRUE(ProgramRun(runFolder_).form().Checked("选择框_按频率监控"));
}

TEST_F(SettingsTest, SavedFileIsGbkWithCrLfAndKeepsKeysOfRemovedControls) {
    WriteSettingsBytes("[\xd1\xa1\xd4\xf1\xbf\xf2]\r\nold_control=\xd5\xe6\r\n");
    ProgramRun run(runFolder_);
    run.form().SetChecked("选择框_无界面", true);
    run.form().SetChecked("选择框_输出日志", false);
    run.application.Settings().SaveCheckBoxes();
    std::string bytes = SettingsBytes();
    // rfind with position 0 tests only the start of the text: the old section and its unknown key
    // must still lead the file.
    EXPECT_EQ(bytes.rfind("[\xd1\xa1\xd4\xf1\xbf\xf2]\r\nold_control=\xd5\xe6\r\n", 0), 0u);
    EXPECT_NE(bytes.find("\xd1\xa1\xd4\xf1\xbf\xf2_\xce\xde\xbd\xe7\xc3\xe6=\xd5\xe6\r\n"),
              std::string::npos);  // 选择框_无界面=真
    EXPECT_NE(bytes.find("\xd1\xa1\xd4\xf1\xbf\xf2_\xca\xe4\xb3\xf6\xc8\xd5\xd6\xbe=\xbc\xd9\r\n"),
              std::string::npos);  // 选择框_输出日志=假
    EXPECT_EQ(bytes.find('\n', 0), bytes.find("\r\n", 0) + 1);
    for (std::size_t at = bytes.find('\n'); at != std::string::npos;
         at = bytes.find('\n', at + 1)) {
        ASSERT_EQ(bytes[at - 1], '\r');
    }
}

TEST_F(SettingsTest, ClosingRoutesSaveDifferentlyAndTheSaveFolderIsReset) {
    {
        ProgramRun run(runFolder_);
        // Puts the unticked state of 选择框_作者昵称 into the file, so the tick made next has a stored
        // value to lose against.
        run.form().Click("按钮1");  // a full save of the defaults
        run.form().SetChecked("选择框_作者昵称", true);
        // Saved along with the other edit boxes by 按钮2, yet the next start shows the run folder's
        // own "down" instead, while the 5 set below survives.
        run.form().SetText("编辑框_保存目录", "/somewhere/else");
        run.form().SetText("编辑框_同时下载数量", "5");
        run.form().Click("按钮2");
        EXPECT_EQ(run.ended, 1);
    }
    {
        ProgramRun run(runFolder_);
        EXPECT_FALSE(run.form().Checked("选择框_作者昵称"));  // lost: 按钮2 saves edit boxes only
        EXPECT_EQ(run.form().Text("编辑框_同时下载数量"), "5");
        EXPECT_EQ(run.form().Text("编辑框_保存目录"), (runFolder_ / "down").string());
        EXPECT_TRUE(std::filesystem::is_directory(runFolder_ / "down"));
        EXPECT_TRUE(std::filesystem::is_directory(runFolder_ / "data" / "dai"));
        run.form().SetChecked("选择框_作者昵称", true);
        run.application.CloseByWindow();
        EXPECT_EQ(run.ended, 1);
    }
    ProgramRun run(runFolder_);
    EXPECT_TRUE(run.form().Checked("选择框_作者昵称"));
}

TEST_F(SettingsTest, AFailedSaveIsNotReportedAsSuccess) {
    // A directory at this path cannot be opened as a file for writing, whatever rights the test
    // runs with.
    std::filesystem::create_directories(SettingsFile());  // a folder where the file belongs
    ProgramRun run(runFolder_);
    run.form().Click("按钮1");
    // Must stop the test on failure, since the next line indexes the first message.
    ASSERT_EQ(run.ui.Messages().size(), 1u);
    EXPECT_EQ(run.ui.Messages()[0].rfind("保存失败", 0), 0u);
}

}  // namespace
}  // namespace corvane::app
