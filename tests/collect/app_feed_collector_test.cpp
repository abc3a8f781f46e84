// The app feed collector against local stand-ins for the app's category stream and the
// de-duplication service, which checks the sign header of every report.
#include "collect/app_feed_collector.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "form/control_names.h"
#include "tasks/task_files.h"
#include "tests/support/eventually.h"
#include "tests/support/feed_stand_ins.h"
#include "tests/support/log_lines.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::collect {
namespace {

using namespace std::chrono_literals;
using test_support::Eventually;
using test_support::FeedAnswer;
using test_support::FeedItemText;

// The caption of this button doubles as the visible state: it reads 停止采集 while collecting and 开始采集
// when idle, and a click toggles between the two. The tests read the caption before or after a
// click to know which way it went.
constexpr form::ControlName kButton = "按钮_开始采集";
constexpr form::ControlName kList = form::controls::kFeedList;

// Fourteen fixed digits and five from 10000 + n make a 19-digit id, so Id(1) is
// 6900000000000010001. The width holds for n from 0 to 89999.
std::string Id(int n) {
    return "69000000000000" + std::to_string(10000 + n);
}
std::string Cover(int n) {
    return "https://p3.test/img/c" + std::to_string(n) + "_q75_640x360.jpeg";
}
// An empty title stays empty instead of becoming the bare number, which is how a test builds an
// item with a missing title. Item(3) has the title 视频3, the video id v03 and the cover of
// Cover(3).
std::string Item(int n, std::string_view title = "视频") {
    return FeedItemText(Id(n), title.empty() ? "" : std::string(title) + std::to_string(n),
                        "v0" + std::to_string(n), Cover(n));
}

class AppFeedCollectorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(standIns_.Start()); }

    void TearDown() override {
        // Clicks only when the caption offers a stop, because a click on the idle button would
        // start a new run. A test may therefore end while collecting.
        if (collector_ && Form().Text(kButton) == "停止采集") {
            Form().Click(kButton);
        }
        if (collector_) {
            // The caption changes before the run has ended, so the end is awaited here before
            // anything the run uses is destroyed.
            EXPECT_TRUE(Eventually([this] { return !collector_->Running(); }, 10s));
        }
        // The collector was given references to the reporter and the context, and the reporter one
        // to the context, so they go in the reverse order of their making.
        collector_.reset();
        reporter_.reset();
        log_.reset();
        context_.reset();
    }

    form::AppConfig Config() const {
        form::AppConfig config;
        standIns_.Configure(config);
        // The values are positional. In the request they come back, in this order, as iid,
        // device_id, uuid, openudid, _rticket and cdid, so a change here must be matched in the
        // expected target of the first test.
        config.device = {"123456789012",    "98765432109",
                         "861234567890123", "0a1b2c3d4e5f6789",
                         "1700000000123",   "abcdefgh-1234-ijkl-5678-mnopqrstuvwx"};
        return config;
    }

    // Builds the objects in dependency order: context, log, reporter, collector. The default
    // timings keep passes quick; the test that stops halfway raises the first value to 300ms to
    // have time for its click.
    void Start(const form::AppConfig& config, AppFeedTimings timings = {0ms, 50ms}) {
        context_ = std::make_unique<form::AppContext>(run_.Path(), config, ui_);
        // Ticked before any pass runs, as several tests count the lines that reach the log.
        Form().SetChecked("选择框_输出日志", true);
        log_ = std::make_unique<form::LogLines>(Form());
        reporter_ = std::make_unique<dedup::DedupReporter>(*context_, dedup::SignClock{},
                                                           standIns_.ReportPorts());
        collector_ = std::make_unique<AppFeedCollector>(*context_, *reporter_, timings);
        collector_->RegisterCommands();
        Form().SetSelection(form::controls::kFeedCategoryBox, 0);
    }

    // Clicks Start, waits for `requests` feed requests, clicks Stop and waits for the end.
    void RunUntilRequests(std::size_t requests) {
        const std::size_t before = standIns_.FeedTargets().size();
        Form().Click(kButton);
        ASSERT_EQ(Form().Text(kButton), "停止采集");
        ASSERT_TRUE(
            Eventually([&] { return standIns_.FeedTargets().size() >= before + requests; }, 10s));
        Form().Click(kButton);
        // The caption is back at once after the click, while the run itself may still be
        // finishing; only Running() tells when it has ended.
        EXPECT_EQ(Form().Text(kButton), "开始采集");
        ASSERT_TRUE(Eventually([this] { return !collector_->Running(); }, 10s));
    }

    // Reads column 4, where the collector puts the item id after number, title, video id and
    // cover.
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (std::size_t row = 0; row < Form().RowCount(kList); ++row) {
            ids.push_back(Form().Cell(kList, row, 4));
        }
        return ids;
    }

    form::FormModel& Form() { return context_->Form(); }

    test_support::FeedStandIns standIns_;
    test_support::TempDir run_{"corvane-feed"};
    form::RecordingUiServices ui_;
    std::unique_ptr<form::AppContext> context_;
    std::unique_ptr<form::LogLines> log_;
    std::unique_ptr<dedup::DedupReporter> reporter_;
    std::unique_ptr<AppFeedCollector> collector_;
};

TEST_F(AppFeedCollectorTest, TheSelectedCategoryIsRequestedWithTheDeviceParametersInOrder) {
    Start(Config());
    // Pairs a position in the category box with the code it must send. The positions are out of
    // order, so each run also has to pick up a new selection.
    const struct {
        int item;
        const char* code;
    } cases[] = {{0, "xg_tv_slide"}, {8, "xg_tv_inner"}, {1, "xg_tv_game"}, {7, "xg_tv_movie"}};
    for (const auto& c : cases) {
        Form().SetSelection(form::controls::kFeedCategoryBox, c.item);
        RunUntilRequests(1);
        // The run has ended, so the last target belongs to this case. Comparing the whole string
        // fixes the order of the parameters and leaves no room for an additional one.
        EXPECT_EQ(standIns_.FeedTargets().back(),
                  std::string("/video/app/stream/v51/?category=") + c.code +
                      "&refer=1&count=10&iid=123456789012&device_id=98765432109&ac=wifi"
                      "&channel=xianshiguang_pc&aid=1840&app_name=xianshijie&version_code=142"
                      "&version_name=1.4.2&device_platform=android&ssmix=a&device_type=SM-N9700"
                      "&device_brand=samsung&language=zh&os_api=22&os_version=5.1.1"
                      "&uuid=861234567890123&openudid=0a1b2c3d4e5f6789&manifest_version_code=142"
                      "&resolution=1600*900&dpi=240&update_version_code=14200"
                      "&_rticket=1700000000123&cdid=abcdefgh-1234-ijkl-5678-mnopqrstuvwx");
    }
}

TEST_F(AppFeedCollectorTest, TheCategoryIsReadOnceAtStart) {
    Start(Config());
    Form().SetSelection(form::controls::kFeedCategoryBox, 8);
    Form().Click(kButton);
    ASSERT_TRUE(Eventually([&] { return standIns_.FeedTargets().size() >= 1; }, 10s));
    Form().SetSelection(form::controls::kFeedCategoryBox, 1);
    // Waiting on to a third request gives passes time to begin after the selection changed.
    ASSERT_TRUE(Eventually([&] { return standIns_.FeedTargets().size() >= 3; }, 10s));
    Form().Click(kButton);
    ASSERT_TRUE(Eventually([this] { return !collector_->Running(); }, 10s));
    for (const std::string& target : standIns_.FeedTargets()) {
        // The closing & belongs to the check: without it a longer code starting with xg_tv_inner
        // would pass too.
        EXPECT_TRUE(target.starts_with("/video/app/stream/v51/?category=xg_tv_inner&")) << target;
    }
}

TEST_F(AppFeedCollectorTest, ItemsWithAllFieldsBecomeRowsNumberedOnAndEveryItemIsReported) {
    Start(Config());
    for (const char* title : {"已有一", "已有二", "已有三"}) {
        // The number cell is left empty because the call fills it. These three rows show that
        // numbering goes on from what is there: the first collected row has index 3 and number 4.
        Form().AppendNumberedRow(kList, {"", title, "v", "c", "7000000000000000000"});
    }
    std::vector<std::string> contents;
    for (int n = 1; n <= 10; ++n) {
        // Items 4 and 9 have no title, so ten items give eight new rows, and eleven with the three
        // from before.
        contents.push_back(Item(n, n == 4 || n == 9 ? "" : "视频"));
    }
    standIns_.SetAnswer(FeedAnswer(contents));

    // Called directly, without the button, so the pass is over on return and its counts can be
    // checked without waiting.
    const FeedPassResult result = collector_->RunPass("xg_tv_slide");
    EXPECT_EQ(result.items, 10);
    EXPECT_EQ(result.added, 8);
    ASSERT_EQ(Form().RowCount(kList), 11u);
    // Counts apart from n because untitled items leave no gap: item 5 lands at index 6 and carries
    // number 7.
    std::size_t row = 3;
    for (int n = 1; n <= 10; ++n) {
        if (n == 4 || n == 9) {
            continue;
        }
        EXPECT_EQ(Form().Row(kList, row),
                  (std::vector<std::string>{std::to_string(row + 1), "视频" + std::to_string(n),
                                            "v0" + std::to_string(n), Cover(n), Id(n), "", "", "",
                                            "", ""}))
            << row;
        ++row;
    }
    // Reports are compared with the content strings as the feed gave them, in feed order and with
    // the two untitled items included.
    EXPECT_EQ(standIns_.Reports(), contents);
    EXPECT_EQ(standIns_.InvalidSigns(), 0);
}

TEST_F(AppFeedCollectorTest, AVideoAlreadyListedOrDownloadedIsNotAddedAgain) {
    Start(Config());
    // Has the id of Item(1) under another title, so a different title does not make a listed video
    // new.
    Form().AppendNumberedRow(kList, {"", "已在列表", "v01", Cover(1), Id(1)});
    const std::filesystem::path marker = tasks::DoneMarkerPath(run_.Path(), Id(2));
    std::filesystem::create_directories(marker.parent_path());
    // An empty file is enough: the marker counts by being there, not by its content.
    std::ofstream(marker).close();
    // The same video twice in one answer, and the whole answer again in the next pass.
    standIns_.SetAnswer(FeedAnswer({Item(1), Item(2), Item(3), Item(3), Item(4)}));

    const FeedPassResult first = collector_->RunPass("xg_tv_game");
    // Items 3 and 4 are new. The three repeats are item 1 from the list, item 2 from its marker
    // and the second copy of item 3.
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(first.repeats, 3);
    const FeedPassResult second = collector_->RunPass("xg_tv_game");
    EXPECT_EQ(second.added, 0);
    // All five entries are known by now, the marked item 2 among them, though it never had a row.
    EXPECT_EQ(second.repeats, 5);
    EXPECT_EQ(Ids(), (std::vector<std::string>{Id(1), Id(3), Id(4)}));
    // Repeats are still reported: the service sees what the feed gave.
    EXPECT_EQ(standIns_.Reports().size(), 10u);
}

TEST_F(AppFeedCollectorTest, UnusableAnswersAndItemsGiveNoRowsAndTheNextPassFollows) {
    Start(Config());
    const std::string big = std::string(10 * 1024 * 1024, 'x');
    // The items value counts the entries of the data array, usable or not. It is 0 where the
    // answer as a whole fails, by status, form or missing array, and 1 where only the single entry
    // is unusable.
    const struct {
        const char* what;
        std::string answer;
        int status;
        int items;
    } cases[] = {
        {"not json", "<html>busy</html>", 200, 0},
        {"no data array", "{\"data\":{\"content\":" + test_support::JsonString(Item(1)) + "}}", 200,
         0},
        {"error status", FeedAnswer({Item(1)}), 500, 0},
        {"deep nesting", "{\"data\":" + std::string(300000, '[') + std::string(300000, ']') + "}",
         200, 0},
        {"10 MB answer", FeedAnswer({big}), 200, 1},
        {"10 MB of nothing", big, 200, 0},
        {"content not json", FeedAnswer({"<p>\"url\":\"https://p.test/x\"</p>"}), 200, 1},
        {"content nested deep", FeedAnswer({std::string(5000, '[') + std::string(5000, ']')}), 200,
         1},
        {"id not a number",
         FeedAnswer({FeedItemText("\"../../data/old/x\"", "标题", "v0", Cover(1))}), 200, 1},
        {"id missing", FeedAnswer({"{\"title\":\"t\",\"video_id\":\"v\",\"img\":{\"url\":\"u\"}}"}),
         200, 1},
        {"no cover",
         FeedAnswer({"{\"id\":6900000000000000001,\"title\":\"t\",\"video_id\":\"v\"}"}), 200, 1},
        {"title an object",
         FeedAnswer({"{\"id\":6900000000000000001,\"title\":{\"a\":1},\"video_id\":\"v\","
                     "\"img\":{\"url\":\"u\"}}"}),
         200, 1},
    };
    for (const auto& c : cases) {
        standIns_.SetAnswer(c.answer, c.status);
        const FeedPassResult result = collector_->RunPass("xg_tv_slide");
        EXPECT_EQ(result.items, c.items) << c.what;
        // The list is not cleared between cases, so zero rows here covers the cases before as
        // well.
        EXPECT_EQ(Form().RowCount(kList), 0u) << c.what;
    }
    EXPECT_EQ(standIns_.InvalidSigns(), 0);

    // Running, a pass without items is followed by the next one.
    standIns_.SetAnswer("not json");
    Form().Click(kButton);
    // The direct passes above account for one request per case. Of the two more awaited here, the
    // second shows that an empty pass did not end the run.
    ASSERT_TRUE(Eventually([&] { return standIns_.FeedTargets().size() >= std::size(cases) + 2; }));
    standIns_.SetAnswer(FeedAnswer({Item(5)}));
    // Later passes bring item 5 again but find it listed, so the count stays at one. The run is
    // still going here and TearDown stops it.
    EXPECT_TRUE(Eventually([&] { return Form().RowCount(kList) == 1; }, 10s));
}

TEST_F(AppFeedCollectorTest, AnAnswerWithoutItsDataArrayIsSaidOncePerStart) {
    Start(Config());
    const std::string said = "网站可能已改版：类目接口的回答没有 data 数组";
    // Out of reach, an error status or no JSON: not the site's change.
    const struct {
        std::string answer;
        int status;
    } quiet[] = {
        {FeedAnswer({Item(1)}), 500}, {"{\"message\":\"busy\"}", 503}, {"<html>busy</html>", 200}};
    // The second answer is valid JSON without a data array, yet its 503 status is what counts, so
    // it stays quiet too.
    for (const auto& c : quiet) {
        standIns_.SetAnswer(c.answer, c.status);
        collector_->RunPass("xg_tv_slide");
    }
    EXPECT_EQ(log_->Count("网站可能已改版："), 0);

    standIns_.SetAnswer("{\"message\":\"success\",\"items\":[]}");
    collector_->RunPass("xg_tv_slide");
    collector_->RunPass("xg_tv_slide");
    // Comparing the whole log, not just a count, shows that two passes gave one line and that the
    // quiet answers left none.
    EXPECT_EQ(log_->All(), std::vector<std::string>{said});
    EXPECT_EQ(Form().Text("状态条1"), said);

    // Every start is a run of its own, saying it once however many passes follow.
    for (int start = 2; start <= 3; ++start) {
        RunUntilRequests(3);
        // The direct passes above left the first line, so the counter begins at 2: one more line
        // after the first run, three in all after the second. Three requests per run give the
        // message a chance to repeat.
        EXPECT_EQ(log_->Count(said), start);
    }
}

TEST_F(AppFeedCollectorTest, AStopInTheMiddleOfAPassKeepsTheRowsAddedSoFar) {
    Start(Config(), {300ms, 50ms});
    std::vector<std::string> contents;
    for (int n = 1; n <= 10; ++n) {
        contents.push_back(Item(n));
    }
    standIns_.SetAnswer(FeedAnswer(contents));
    Form().Click(kButton);
    ASSERT_TRUE(Eventually([&] { return Form().RowCount(kList) >= 2; }, 10s));
    Form().Click(kButton);
    EXPECT_EQ(Form().Text(kButton), "开始采集");
    ASSERT_TRUE(Eventually([this] { return !collector_->Running(); }, 5s));
    const std::size_t kept = Form().RowCount(kList);
    EXPECT_LT(kept, 10u);
    // Longer than the 300ms timing, so a row still on its way after the stop would show up in the
    // next check.
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(Form().RowCount(kList), kept);
    // The kept rows must be an unbroken beginning of the answer: row 0 holds item 1, row 1 item 2,
    // without gaps.
    for (std::size_t row = 0; row < kept; ++row) {
        EXPECT_EQ(Form().Cell(kList, row, 0), std::to_string(row + 1));
        EXPECT_EQ(Form().Cell(kList, row, 4), Id(static_cast<int>(row) + 1));
    }
    // A single request shows that the run ended within its first pass.
    EXPECT_EQ(standIns_.FeedTargets().size(), 1u);

    // A new start goes on where the list is: the rows kept are not added again.
    Form().Click(kButton);
    EXPECT_TRUE(Eventually([&] { return Form().RowCount(kList) == 10u; }, 10s));
}

TEST_F(AppFeedCollectorTest, WithoutAFeedHostNothingIsRequestedAndTheLogSaysWhy) {
    form::AppConfig config = Config();
    config.hosts.feedApiHost.clear();
    Start(config);
    Form().Click(kButton);
    EXPECT_EQ(Form().Text(kButton), "开始采集");
    EXPECT_FALSE(collector_->Running());
    EXPECT_EQ(log_->Count("未配置类目接口地址"), 1);
    // Allows time for a late request, since its absence cannot be awaited.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(standIns_.FeedTargets().empty());
    EXPECT_EQ(Form().RowCount(kList), 0u);
}

}  // namespace
}  // namespace corvane::collect
