/*
 * Checks that a notice of a changed site is said once per run, in the log and the status bar,
 * until NewRun permits another, and that SiteChangeText puts an address into its message.
 */
#include "form/site_change_notice.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_lines.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::form {
namespace {

TEST(SiteChangeNotice, SaysOncePerRunInTheLogAndTheStatusBar) {
    test_support::TempDir run{"corvane-notice"};
    RecordingUiServices ui;
    AppContext context(run.Path(), AppConfig{}, ui);
    context.Form().SetChecked("选择框_输出日志", true);
    context.Form().SetText("状态条1", "fuwu:真");
    LogLines log(context.Form());
    SiteChangeNotice notice(context);

    EXPECT_TRUE(notice.Say("网站可能已改版：第一句"));
    // Returns false and changes neither the log nor the status bar, which both still show the
    // first sentence below.
    EXPECT_FALSE(notice.Say("网站可能已改版：第二句"));
    EXPECT_TRUE(notice.Said());
    EXPECT_EQ(log.All(), std::vector<std::string>{"网站可能已改版：第一句"});
    EXPECT_EQ(context.Form().Text("状态条1"), "网站可能已改版：第一句");

    notice.NewRun();
    EXPECT_FALSE(notice.Said());
    EXPECT_TRUE(notice.Say("网站可能已改版：第二句"));
    // NewRun leaves the log alone, so the marks of both runs are counted.
    EXPECT_EQ(log.Count(std::string(kSiteChangedMark)), 2);
    EXPECT_EQ(context.Form().Text("状态条1"), "网站可能已改版：第二句");
}

TEST(SiteChangeNotice, ThePageTakesThePlaceMarkOnce) {
    EXPECT_EQ(SiteChangeText("网站可能已改版：{} 已打开", "https://a.test/x"),
              "网站可能已改版：https://a.test/x 已打开");
    // Only the first mark is the page's; an address holding a mark is not filled in.
    EXPECT_EQ(SiteChangeText("{} 与 {}", "a{}"), "a{} 与 {}");
    // Without a place mark the text comes back unchanged and the address is dropped.
    EXPECT_EQ(SiteChangeText("没有地址", "https://a.test/"), "没有地址");
}

}  // namespace
}  // namespace corvane::form
