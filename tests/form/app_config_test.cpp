#include "form/app_config.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane::form {
namespace {

class AppConfigTest : public ::testing::Test {
protected:
    std::string FileText() const {
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path file() const { return folder_.Path() / "data" / "config.ini"; }

    test_support::TempDir folder_{"corvane-config"};
};

// Said in the log's words: "配置文件问题：" and the reason, in Chinese.
TEST_F(AppConfigTest, AConfigThatCannotBeWrittenIsSaidInChinese) {
    std::filesystem::create_directories(file());  // a folder where the file should be
    const ConfigLoadResult loaded = LoadOrCreateConfig(file());
    EXPECT_EQ(loaded.problem, "无法写入 " + file().string());
}

TEST_F(AppConfigTest, MissingFileIsCreatedWithDefaultsAndOneGeneratedDevice) {
    ConfigLoadResult first = LoadOrCreateConfig(file());
    EXPECT_EQ(first.problem, "");
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(first.config.hosts.siteHost, "www.ixigua.com");
    EXPECT_EQ(first.config.hosts.siteDomain, "ixigua.com");
    EXPECT_EQ(first.config.hosts.articleApiHost, "");
    EXPECT_EQ(first.config.browser.executable, "/usr/bin/chromium");
    EXPECT_EQ(first.config.monitor.daySeconds, 86400);

    const AppConfig::Device& device = first.config.device;
    EXPECT_TRUE(std::regex_match(device.iid, std::regex("[1-9][0-9]{11}"))) << device.iid;
    EXPECT_TRUE(std::regex_match(device.deviceId, std::regex("[1-9][0-9]{10}")));
    EXPECT_TRUE(std::regex_match(device.uuid, std::regex("[1-9][0-9]{14}")));
    EXPECT_TRUE(std::regex_match(device.openudid, std::regex("[0-9a-f]{16}")));
    EXPECT_TRUE(std::regex_match(device.rticket, std::regex("[0-9]{13}")));
    EXPECT_TRUE(std::regex_match(
        device.cdid, std::regex("[a-z0-9]{8}-[a-z0-9]{4}-[a-z0-9]{4}-[a-z0-9]{4}-[a-z0-9]{12}")));

    ConfigLoadResult second = LoadOrCreateConfig(file());
    EXPECT_EQ(second.config.device.iid, device.iid);
    EXPECT_EQ(second.config.device.cdid, device.cdid);
    EXPECT_NE(FileText().find("; host[:port] of the site"), std::string::npos);
}

TEST_F(AppConfigTest, WrittenValuesAreReadWithCommentsAndSwitchesSplit) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << "[HOSTS]\n"
                             "SiteHost=127.0.0.1:8443        ; local site\n"
                             "ArticleApiHost = 127.0.0.1:9001\n"
                             "[secrets]\nSigningSalt=s;alt\n"
                             "[device]\niid=123456789012\n"
                             "[browser]\nExtraArgs=--a=1 \"--b=two words\" '--c'\n"
                             "[tls]\nCaBundle=/tmp/ca.pem\n"
                             "[custom]\nkeep=me\n";
    ConfigLoadResult loaded = LoadOrCreateConfig(file());
    const AppConfig& config = loaded.config;
    EXPECT_EQ(config.hosts.siteHost, "127.0.0.1:8443");
    EXPECT_EQ(config.hosts.articleApiHost, "127.0.0.1:9001");
    EXPECT_EQ(config.hosts.haokanHost, "haokan.baidu.com");  // absent key keeps its default
    EXPECT_EQ(config.secrets.signingSalt, "s;alt");
    EXPECT_EQ(config.device.iid, "123456789012");
    EXPECT_EQ(config.browser.extraArgs,
              (std::vector<std::string>{"--a=1", "--b=two words", "--c"}));
    EXPECT_EQ(config.caBundle, "/tmp/ca.pem");
    // The generated device parameters were added; nothing of the user's file was lost.
    std::string text = FileText();
    EXPECT_NE(text.find("iid=123456789012"), std::string::npos);
    EXPECT_NE(text.find("keep=me"), std::string::npos);
    EXPECT_NE(text.find("device_id="), std::string::npos);
    EXPECT_FALSE(loaded.config.device.deviceId.empty());
}

TEST_F(AppConfigTest, TheMonitorsDayIsAWholeNumberOfSecondsUpToAYearElseAReal) {
    const struct {
        const char* value;
        long long daySeconds;
    } cases[] = {
        {"600", 600},        {"600 ; a faster stand-in", 600},
        {"", 86400},         {"0", 86400},
        {"-5", 86400},       {"10m", 86400},
        {"1.5", 86400},      {"31622400", 31622400},
        {"31622401", 86400}, {"99999999999999999999999", 86400},
    };
    std::filesystem::create_directories(file().parent_path());
    for (const auto& c : cases) {
        std::ofstream(file()) << "[monitor]\nDaySeconds=" << c.value << "\n";
        EXPECT_EQ(LoadOrCreateConfig(file()).config.monitor.daySeconds, c.daySeconds) << c.value;
    }
}

}  // namespace
}  // namespace corvane::form
