/*
 * Turns button captions and list status cells into an Activity, and checks the tray text and the
 * running flag derived from it. The table test builds a form for each case and only reads it. The
 * fixture goes the other way: it hangs a recording command on the job buttons, so the tray's start
 * and stop actions are judged by which buttons they click and in what order.
 */
#include "app/tray_state.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form/control_names.h"
#include "form/list_vocabulary.h"

namespace corvane::app {
namespace {

using form::controls::kDownloadList;
using form::controls::kFeedList;

// The row is appended without cells, so its status is the one value a case supplies; the returned
// index addresses that new row.
void AddRowWithStatus(form::FormModel& form, form::ControlName list, std::string status) {
    const std::size_t row = form.AppendNumberedRow(list, {});
    form.SetCell(list, row, form::download_columns::kStatus, std::move(status));
}

// A caption of a button, or the status of a row added to a list.
struct ControlText {
    form::ControlName control;
    std::string text;
};

TEST(TrayState, TextAndRunningFollowTheButtonsAndTheStatusCells) {
    struct Case {
        const char* what;
        std::vector<ControlText> captions;
        std::vector<ControlText> rows;
        std::string text;
        bool running;
    };
    // In the case with both lists, four rows are added and one has an empty status; the other
    // three, two downloads and one feed row, give 下载中 3. A running list button without such rows
    // still shows a count, 0.
    const Case cases[] = {
        {"a fresh window", {}, {{kDownloadList, "完成"}, {kFeedList, "失败"}}, "空闲", false},
        {"a monitor wins over downloads",
         {{"按钮_监控类目", "停止"}},
         {{kDownloadList, "下载中"}},
         "监控中",
         true},
        {"the author monitor", {{"按钮_开始", "停止监控"}}, {}, "监控中", true},
        {"a started list with nothing to download yet",
         {{"按钮_下载", "停止下载"}},
         {},
         "下载中 0",
         true},
        {"downloads of both lists are counted",
         {},
         {{kDownloadList, "下载中"},
          {kDownloadList, ""},
          {kFeedList, "下载中"},
          {kDownloadList, "下载中"}},
         "下载中 3",
         true},
        {"the feed collector is a job but neither state",
         {{"按钮_开始采集", "停止采集"}},
         {},
         "空闲",
         true},
        {"the search page button's idle caption",
         {{"按钮_下载搜索页", "下载此搜索页所有视频"}},
         {},
         "空闲",
         false},
        {"the search page button running", {{"按钮_下载搜索页", "停止"}}, {}, "空闲", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A form of its own for each case, since captions and rows left by the previous one would
        // change the counts.
        form::FormModel form;
        for (const auto& [button, caption] : c.captions) {
            form.SetText(button, caption);
        }
        for (const auto& [list, status] : c.rows) {
            AddRowWithStatus(form, list, status);
        }
        const Activity activity = ReadActivity(form);
        EXPECT_EQ(TrayStateText(activity), c.text);
        EXPECT_EQ(AnyJobRunning(activity), c.running);
    }
}

class TrayActionsTest : public ::testing::Test {
protected:
    TrayActionsTest() {
        constexpr form::ControlName kButtons[] = {
            "按钮_开始",     "按钮_监控关键词", "按钮_监控类目",   "按钮_下载",
            "按钮_开始下载", "按钮_开始采集",   "按钮_下载搜索页", "按钮10"};
        for (const form::ControlName button : kButtons) {
            // The command runs long after this loop has ended, so the button is captured by value.
            form_.SetCommand(button, [this, button] { clicked_.emplace_back(button.Name()); });
        }
    }

    form::FormModel form_;
    std::vector<std::string> clicked_;
};

// 按钮_开始下载 already shows its stop caption, so it must not be clicked. The running monitor on
// 按钮_监控类目 does not hold back the start of 按钮_下载.
TEST_F(TrayActionsTest, StartDownloadsClicksOnlyTheDownloadButtonsNotRunning) {
    form_.SetText("按钮_开始下载", "停止下载");
    form_.SetText("按钮_监控类目", "停止");
    StartDownloads(form_);
    EXPECT_EQ(clicked_, std::vector<std::string>{"按钮_下载"});
}

// Four of the eight buttons show a stop caption. The vectors are compared in order, so the clicks
// must also come in the order expected here.
TEST_F(TrayActionsTest, StopAllClicksEveryRunningButtonAndNoIdleOne) {
    form_.SetText("按钮_开始", "停止监控");
    form_.SetText("按钮_开始下载", "停止下载");
    form_.SetText("按钮_下载搜索页", "停止");
    form_.SetText("按钮10", "停止检测");
    StopAllJobs(form_);
    EXPECT_EQ(clicked_, (std::vector<std::string>{"按钮_开始", "按钮_开始下载", "按钮_下载搜索页",
                                                  "按钮10"}));
}

}  // namespace
}  // namespace corvane::app
