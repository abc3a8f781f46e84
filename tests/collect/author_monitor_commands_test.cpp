#include <gtest/gtest.h>

#include <string>

#include "collect/collectors.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::collect {
namespace {

// The list buttons need no browser: they only edit 编辑框_网址list.
class AuthorListButtonsTest : public ::testing::Test {
protected:
    AuthorListButtonsTest()
        : context_(run_.Path(), Config(), ui_),
          session_(context_),
          store_(context_, {}),
          reporter_(context_),
          collectors_(context_, session_, store_, reporter_) {
        collectors_.RegisterCommands();
    }

    static form::AppConfig Config() {
        form::AppConfig config;
        config.hosts.siteHost = "www.ixigua.com";
        config.hosts.siteDomain = "ixigua.com";
        return config;
    }

    form::FormModel& Form() { return context_.Form(); }

    test_support::TempDir run_{"corvane-collect"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    session::BrowserSession session_;
    tasks::TaskStore store_;
    dedup::DedupReporter reporter_;
    Collectors collectors_;
};

TEST_F(AuthorListButtonsTest, MonitorThisAuthorAddsTheIdOfTheOpenHomePage) {
    const struct {
        const char* address;
        const char* list;
    } cases[] = {
        {"https://www.ixigua.com/home/123/", "1\r\n123\r\n"},
        {"https://www.ixigua.com/home/123", "1\r\n123\r\n"},
        {"https://www.ixigua.com/home/123/video/?preActiveKey=home", "1\r\n123\r\n"},
        {"https://www.ixigua.com/6912345678901234567", "1\r\n"},
        {"", "1\r\n"},
    };
    for (const auto& c : cases) {
        Form().SetText("编辑框_网址list", "1\r\n");
        Form().SetText("编辑框_网址", c.address);
        Form().Click("按钮4");
        EXPECT_EQ(Form().Text("编辑框_网址list"), c.list) << c.address;
    }

    // A list whose last line has no line end (as 按钮9 leaves it) gets one first, so the
    // id does not run into the last author.
    Form().SetText("编辑框_网址list", "1\r\n2");
    Form().SetText("编辑框_网址", "https://www.ixigua.com/home/123/");
    Form().Click("按钮4");
    EXPECT_EQ(Form().Text("编辑框_网址list"), "1\r\n2\r\n123\r\n");
    Form().SetText("编辑框_网址list", "");
    Form().Click("按钮4");
    EXPECT_EQ(Form().Text("编辑框_网址list"), "123\r\n");
}

TEST_F(AuthorListButtonsTest, DedupeKeepsEachLineOnceInItsPlace) {
    Form().SetText("编辑框_网址list", "3\r\n1\r\n3\r\n2\r\n1\r\n");
    Form().Click("按钮9");
    EXPECT_EQ(Form().Text("编辑框_网址list"), "3\r\n1\r\n2");
}

// Every collector that reads pages, started before a browser runs, says so and starts
// nothing: no caption flips to its stop word, no worker runs passes that find nothing.
TEST_F(AuthorListButtonsTest, CollectorsStartedWithoutABrowserSaySoAndStartNothing) {
    Form().SetText("编辑框_网址list", "123\r\n");
    Form().SetText("编辑框_关键词页面", "https://www.ixigua.com/search/猫/");
    Form().SetText("编辑框_分类url", "https://www.ixigua.com/channel/game/");
    const char* const buttons[] = {"按钮_开始", "按钮_监控关键词", "按钮_监控类目",
                                   "按钮_下载搜索页", "按钮5"};
    for (const char* button : buttons) {
        const form::ControlName control = *form::ControlName::Find(button);
        const std::string caption = Form().Text(control);
        const std::size_t said = ui_.Messages().size();
        Form().Click(control);
        ASSERT_EQ(ui_.Messages().size(), said + 1) << button;
        EXPECT_EQ(ui_.Messages().back(), "请先启动浏览器") << button;
        EXPECT_EQ(Form().Text(control), caption) << button;
    }
    EXPECT_FALSE(collectors_.Monitor().Running());
    EXPECT_FALSE(collectors_.KeywordMonitor().Running());
    EXPECT_FALSE(collectors_.CategoryMonitor().Running());
    EXPECT_FALSE(collectors_.SearchPage().Running());
}

}  // namespace
}  // namespace corvane::collect
