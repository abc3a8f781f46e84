/*
 * Tests the steps around starting the kit library: the text for a version mismatch, the note about
 * missing elevation, and the start itself. The log checks write into temporary run folders and
 * compare the raw file text, so line ends count too. What the start logs depends on the user the
 * tests run as, so that test branches on the effective user id.
 */
#include "session/kit_startup.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "browser/library_calls.h"
#include "tests/support/temp_dir.h"

namespace corvane::session {
namespace {

// Binary mode keeps \r\n as it was written; a file that cannot be opened gives an empty text.
std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(KitStartupTest, OnlyAnotherVersionGivesTheMismatchMessage) {
    EXPECT_EQ(KitVersionMismatchMessage("5.6.21"), "");
    EXPECT_EQ(KitVersionMismatchMessage("5.6.20"),
              "\r\nowlform.dll版本不匹配！！！\r\n owlform.dll 版本号：5.6.20\r\n模块版本号：5.6.21"
              "\r\n请不要在同一个目录运行多个不同版本的程序（示例程序、元素探测工具等）");
    EXPECT_NE(KitVersionMismatchMessage(""), "");
}

TEST(KitStartupTest, TheNoteIsAppendedToTheErrorLogWithoutALineEndAfterIt) {
    test_support::TempDir runFolder("corvane-kit-startup");
    std::tm time{};
    time.tm_year = 2024 - 1900;
    // tm_mon counts from 0, so 2 is March and prints as 03.
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 7;
    time.tm_sec = 3;
    const std::string note =
        "  进程ID：4242\r\n运行时间：2024-03-05 09:07:03\r\n"
        "程序未以管理员权限运行，可能会导致部分功能失效，请留意.";

    // The logs folder does not exist yet; a second start appends behind the first note.
    ASSERT_TRUE(AppendNoElevationNote(runFolder.Path(), 4242, time));
    ASSERT_TRUE(AppendNoElevationNote(runFolder.Path(), 4242, time));
    EXPECT_EQ(FileText(runFolder.Path() / "logs" / "error.log"), note + note);
}

TEST(KitStartupTest, StartUpAcceptsTheKitAndNotesMissingRightsOnly) {
    test_support::TempDir runFolder("corvane-kit-startup");
    EXPECT_EQ(StartKitLibrary(runFolder.Path()), "");
    EXPECT_EQ(browser::form_run_dir(), runFolder.Path());
    const auto log = runFolder.Path() / "logs" / "error.log";
    if (::geteuid() == 0) {
        EXPECT_FALSE(std::filesystem::exists(log));
    } else {
        EXPECT_NE(FileText(log).find("  进程ID：" + std::to_string(::getpid()) + "\r\n"),
                  std::string::npos);
    }
    // The run folder is held outside this test's objects, so it is cleared for the tests that
    // follow.
    browser::form_set_run_dir({});
}

}  // namespace
}  // namespace corvane::session
