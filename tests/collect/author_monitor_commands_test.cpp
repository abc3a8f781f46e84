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

}  // namespace
}  // namespace corvane::collect
