#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authorfilter/author_filter.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::authorfilter {
namespace {

// The filter's two page-reading buttons before a browser runs: each says what is missing
// and starts nothing, its caption unchanged.
TEST(AuthorFilterCommands, WithoutAuthorsOrABrowserNothingStartsAndTheReasonIsSaid) {
    test_support::TempDir run("corvane-filter-commands");
    form::RecordingUiServices ui;
    form::AppContext context(run.Path(), form::AppConfig{}, ui);
    session::BrowserSession session(context);
    dedup::HaokanChecks haokan(context, session);
    AuthorFilter filter(context, session, haokan);
    filter.RegisterCommands();
    form::FormModel& form = context.Form();

    form.Click("按钮13");  // nothing listed to read
    form.Click("按钮10");
    form.AppendNumberedRow("超级列表框_筛选", {"", "501", "", "https://x.test/home/501/"});
    form.Click("按钮13");
    EXPECT_EQ(ui.Messages(), (std::vector<std::string>{"列表中没有作者，请先开始检测",
                                                       "请先启动浏览器", "请先启动浏览器"}));
    EXPECT_EQ(form.Text("按钮10"), "开始检测");
    EXPECT_EQ(form.Text("按钮13"), "采集作者详细信息");
    EXPECT_FALSE(filter.Running());
}

}  // namespace
}  // namespace corvane::authorfilter
