#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "form/app_context.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
#include "util/rotating_log_file.h"

namespace corvane::form {
namespace {

using namespace std::chrono_literals;
using test_support::ReadFile;

constexpr std::string_view kStamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";

class AppContextLogFileTest : public ::testing::Test {
protected:
    std::filesystem::path LogFile() const { return run_.Path() / "logs" / "corvane.log"; }

    test_support::TempDir run_{"corvane-logfile"};
    RecordingUiServices ui_;
};

TEST_F(AppContextLogFileTest, EveryLineReachesTheFileStampedAndMaskedWhateverTheBoxSays) {
    AppConfig config;
    config.secrets.signingSalt = "salt-4711";
    config.secrets.ttreqToken = "1$0011aabb";
    AppContext context(run_.Path(), config, ui_);
    context.Form().SetChecked("选择框_输出日志", false);
    context.AppendLog("不显示的一行");
    context.Form().SetChecked("选择框_输出日志", true);
    context.AppendLog("Cookie: ttreq=1$0011aabb; sign salt-4711");
    ASSERT_TRUE(context.FlushLogFile(5s));

    EXPECT_EQ(context.Form().Text("编辑框_日志"), "Cookie: ttreq=1$0011aabb; sign salt-4711\r\n");
    const std::string file = ReadFile(LogFile());
    EXPECT_TRUE(std::regex_match(
        file, std::regex(std::string(kStamp) + "不显示的一行\n" + std::string(kStamp) +
                         R"(Cookie: ttreq=\*\*\*; sign \*\*\*\n)")))
        << file;
}

TEST_F(AppContextLogFileTest, AConfigurationReadAgainTakesOverAndItsSecretsAreHidden) {
    AppConfig first;
    first.hosts.feedApiHost = "feed.one";
    first.secrets.ttreqToken = "first-token";
    AppContext context(run_.Path(), first, ui_);
    // A worker in the middle of a request keeps what it read.
    const AppConfig& held = context.Config();

    AppConfig second;
    second.hosts.feedApiHost = "feed.two";
    second.secrets.ttreqToken = "second-token";
    context.ReplaceConfig(second);
    EXPECT_EQ(context.Config().hosts.feedApiHost, "feed.two");
    EXPECT_EQ(held.hosts.feedApiHost, "feed.one");
    // A request still under way with the old token logs it too.
    context.AppendLog("token second-token, before first-token");
    ASSERT_TRUE(context.FlushLogFile(5s));
    EXPECT_TRUE(std::regex_match(
        ReadFile(LogFile()), std::regex(std::string(kStamp) + R"(token \*\*\*, before \*\*\*\n)")))
        << ReadFile(LogFile());
}

TEST_F(AppContextLogFileTest, AnExistingLogGrowsAndRotatesAtTheInjectedLimit) {
    std::filesystem::create_directories(LogFile().parent_path());
    std::ofstream(LogFile(), std::ios::binary) << "from the last run\n";
    {
        AppContext context(run_.Path(), AppConfig{}, ui_, 200);
        for (int i = 0; i < 8; ++i) {
            context.AppendLog("line " + std::to_string(i));  // 31 bytes with the stamp
        }
    }
    // 18 bytes of the last run and five lines fill 173 of the 200 bytes; the sixth line
    // starts a new file.
    auto stamped = [](int from, int to) {
        std::string pattern;
        for (int i = from; i <= to; ++i) {
            pattern += std::string(kStamp) + "line " + std::to_string(i) + "\n";
        }
        return std::regex(pattern);
    };
    const std::string older = ReadFile(util::RotatedLogFile(LogFile(), 1));
    const std::string newer = ReadFile(LogFile());
    ASSERT_TRUE(older.starts_with("from the last run\n")) << older;
    EXPECT_TRUE(std::regex_match(older.substr(18), stamped(0, 4))) << older;
    EXPECT_TRUE(std::regex_match(newer, stamped(5, 7))) << newer;
    EXPECT_FALSE(std::filesystem::exists(util::RotatedLogFile(LogFile(), 2)));
}

TEST_F(AppContextLogFileTest, AnUnwritableLogsFolderLeavesThePaneWorkingAndSaysSoOnce) {
    std::ofstream(run_.Path() / "logs") << "a file where the folder belongs";
    testing::internal::CaptureStderr();
    {
        AppContext context(run_.Path(), AppConfig{}, ui_);
        context.Form().SetChecked("选择框_输出日志", true);
        context.AppendLog("一");
        EXPECT_TRUE(context.FlushLogFile(5s));
        context.AppendLog("二");
        EXPECT_TRUE(context.FlushLogFile(5s));
        EXPECT_EQ(context.Form().Text("编辑框_日志"), "一\r\n二\r\n");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const auto first = said.find("log file");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("log file", first + 1), std::string::npos) << said;
}

}  // namespace
}  // namespace corvane::form
