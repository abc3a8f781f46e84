#include "tasks/download_scheduler.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "tasks/download_cache.h"
#include "tests/support/eventually.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
#include "util/stop_state.h"

namespace corvane::tasks {
namespace {

using namespace std::chrono_literals;

class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest()
        : context_(run_.Path(), form::AppConfig{}, ui_),
          guard_(
              context_, activity_, [this](const std::filesystem::path&) { return NextFree(); },
              1ms),
          scheduler_(context_, activity_, guard_,
                     {"超级列表框1", "按钮_下载", "标签_下载提示", true, true},
                     [this](ClaimedDownload download) -> std::optional<std::string> {
                         started_.push_back(download.row);
                         claimed_.push_back(std::move(download));
                         return startFailure_;
                     }) {
        context_.Form().SetChecked("选择框_输出日志", true);
    }
    // A stopped scheduler thread ends only at its next wait point and uses the form model
    // until then, so the model must not be torn down under it.
    void TearDown() override {
        scheduler_.Stop();
        EXPECT_TRUE(test_support::Eventually([this] { return !scheduler_.Running(); }));
    }

    std::optional<double> NextFree() {
        if (free_.empty())
            return 100000.0;
        double next = free_.front();
        free_.erase(free_.begin());
        return next;
    }
    void AddRows(int count) {
        for (int i = 0; i < count; ++i) {
            context_.Form().AppendNumberedRow("超级列表框1", {"", "title" + std::to_string(i)});
        }
    }
    std::string Status(std::size_t row) { return context_.Form().Cell("超级列表框1", row, 5); }

    test_support::TempDir run_{"corvane-scheduler"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    DownloadActivity activity_;
    std::vector<double> free_;
    DiskGuard guard_;
    std::vector<std::size_t> started_;
    std::vector<ClaimedDownload> claimed_;
    std::optional<std::string> startFailure_;  // what the starter answers
    DownloadScheduler scheduler_;
};

TEST_F(SchedulerTest, LimitTwoWithFiveWaitingRowsStartsTheNextOnlyWhenOneEnds) {
    AddRows(5);
    scheduler_.RunPass();
    EXPECT_EQ(started_, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(Status(0), "下载中");
    EXPECT_EQ(Status(2), "");
    EXPECT_EQ(context_.Form().Text("标签_下载提示"), "现有任务：2\r\n下载2/5：title1");

    scheduler_.RunPass();  // both still run: nothing new
    EXPECT_EQ(started_.size(), 2u);
    EXPECT_EQ(activity_.Running(), 2);

    context_.Form().SetCell("超级列表框1", 0, 5, "完成");  // one worker ended
    activity_.FreeSlot();
    scheduler_.RunPass();
    EXPECT_EQ(started_, (std::vector<std::size_t>{0, 1, 2}));
}

TEST_F(SchedulerTest, TheCountFollowsTheSlotsAndTheEndOfTheListIsSaidOnce) {
    form::FormModel& form = context_.Form();
    const auto end = [this](std::size_t row, const char* word) {
        context_.Form().SetCell("超级列表框1", row, 5, word);
        activity_.FreeSlot();
    };
    AddRows(3);
    scheduler_.RunPass();
    ASSERT_EQ(started_.size(), 2u);
    end(0, "完成");
    scheduler_.RunPass();  // row 2 takes the freed slot
    EXPECT_EQ(form.Text("标签_下载提示"), "现有任务：2\r\n下载3/3：title2");
    end(1, "失败");
    scheduler_.RunPass();  // one still runs: the count drops, the list is not done
    EXPECT_EQ(form.Text("标签_下载提示"), "现有任务：1\r\n下载3/3：title2");
    EXPECT_EQ(form.Text("状态条1"), "");

    end(2, "完成");
    scheduler_.RunPass();
    EXPECT_EQ(form.Text("标签_下载提示"), "现有任务：0");
    EXPECT_EQ(form.Text("状态条1"), "全部完成：2 个，失败 1 个");

    form.SetText("状态条1", "其他");
    scheduler_.RunPass();  // said once, not at every pass
    EXPECT_EQ(form.Text("状态条1"), "其他");

    // New work, then its end, is said again with the list's new counts; meanwhile the end
    // said before is taken back, another text left alone.
    AddRows(1);
    scheduler_.RunPass();
    ASSERT_EQ(started_.size(), 4u);
    EXPECT_EQ(form.Text("状态条1"), "其他");
    end(3, "完成");
    scheduler_.RunPass();
    EXPECT_EQ(form.Text("状态条1"), "全部完成：3 个，失败 1 个");
    AddRows(1);
    scheduler_.RunPass();
    EXPECT_EQ(form.Text("状态条1"), "") << "a list at work again is not all done";
    end(4, "完成");
    scheduler_.RunPass();
    EXPECT_EQ(form.Text("状态条1"), "全部完成：4 个，失败 1 个");
}

// Workers that take a short while, then give their row its final word and free their slot, as
// download workers do; they count how many run at once over both lists.
class ShortWorkers {
public:
    using Clock = std::chrono::steady_clock;

    ShortWorkers(form::FormModel& form, DownloadActivity& activity)
        : form_(form), activity_(activity) {}
    ~ShortWorkers() {
        EXPECT_TRUE(test_support::Eventually([this] {
            std::lock_guard lock(mutex_);
            return std::none_of(handles_.begin(), handles_.end(),
                                [](const form::WorkerHandle& h) { return h->Running(); });
        }));
    }

    std::optional<std::string> Start(form::ControlName list, std::size_t row) {
        const int now = ++live_;
        int seen = mostAtOnce_.load();
        while (now > seen && !mostAtOnce_.compare_exchange_weak(seen, now)) {
        }
        if (firstStart_.load() == Clock::time_point{}) {
            firstStart_ = Clock::now();
        }
        form::WorkerStart start = form::StartWorker([this, list, row](std::uint32_t) {
            util::InterruptibleSleep(std::chrono::milliseconds(20 + (row * 37) % 50));
            --live_;
            form_.SetCell(list, row, form::download_columns::kStatus,
                          std::string(form::download_status::kDone));
            activity_.FreeSlot();
        });
        if (!start.Started()) {
            --live_;
            return start.failure;
        }
        std::lock_guard lock(mutex_);
        handles_.push_back(start.worker);
        return std::nullopt;
    }
    int MostAtOnce() const { return mostAtOnce_.load(); }
    Clock::time_point FirstStart() const { return firstStart_.load(); }

private:
    form::FormModel& form_;
    DownloadActivity& activity_;
    std::atomic<int> live_{0};
    std::atomic<int> mostAtOnce_{0};
    std::atomic<Clock::time_point> firstStart_{};
    std::mutex mutex_;
    std::vector<form::WorkerHandle> handles_;
};

// A pass runs when a row is added and when a slot frees, not only every 5 seconds, and the
// two schedulers together never run more downloads than the limit.
TEST(SchedulerWakeUp, BothListsDrainWithoutWaitingForThePassAndWithinTheLimit) {
    using Clock = std::chrono::steady_clock;
    test_support::TempDir run("corvane-wake");
    std::filesystem::create_directories(run.Path() / "bin");
    std::ofstream(run.Path() / "bin" / "youtube.exe") << "x";
    form::RecordingUiServices ui;
    form::AppContext context(run.Path(), form::AppConfig{}, ui);
    form::FormModel& form = context.Form();
    DownloadActivity activity;
    DiskGuard guard(context, activity);
    ShortWorkers workers(form, activity);
    const form::ControlName lists[] = {form::controls::kDownloadList, form::controls::kFeedList};
    DownloadScheduler video(context, activity, guard,
                            {lists[0], "按钮_下载", "标签_下载提示", true, true},
                            [&](ClaimedDownload d) { return workers.Start(lists[0], d.row); });
    DownloadScheduler feed(context, activity, guard,
                           {lists[1], "按钮_开始下载", form::controls::kFeedDownloadLabel},
                           [&](ClaimedDownload d) { return workers.Start(lists[1], d.row); });
    form.SetText("编辑框_同时下载数量", "3");
    video.OnButton();
    feed.OnButton();
    // Both first passes found nothing; the next fallback pass is 5 seconds away.
    ASSERT_TRUE(test_support::Eventually([&] {
        return form.Text("标签_下载提示") == "当前没有待下载视频" &&
               form.Text(form::controls::kFeedDownloadLabel) == "当前没有待下载视频";
    }));

    constexpr std::size_t kRowsPerList = 12;
    const Clock::time_point added = Clock::now();
    for (std::size_t i = 0; i < kRowsPerList; ++i) {
        for (form::ControlName list : lists) {
            form.AppendNumberedRow(list, {"", "title" + std::to_string(i)});
        }
    }
    const auto allDone = [&] {
        for (form::ControlName list : lists) {
            for (std::size_t row = 0; row < kRowsPerList; ++row) {
                if (form.Cell(list, row, form::download_columns::kStatus) !=
                    form::download_status::kDone) {
                    return false;
                }
            }
        }
        return true;
    };
    ASSERT_TRUE(test_support::Eventually(allDone, std::chrono::seconds(60)));
    const Clock::duration took = Clock::now() - added;
    video.Stop();
    feed.Stop();
    // A stop ends the schedulers' sleep at once, not at the next fallback pass.
    EXPECT_TRUE(test_support::Eventually([&] { return !video.Running() && !feed.Running(); },
                                         std::chrono::milliseconds(2500)));

    // Started by the rows' arrival, not by the fallback pass 5 seconds on.
    EXPECT_LT(workers.FirstStart() - added, std::chrono::milliseconds(2500));
    // 24 rows, 3 at a time: 8 rounds; waiting for the pass between rounds takes over 35 s.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(workers.MostAtOnce(), 3);
    EXPECT_EQ(activity.Running(), 0);
}

// The worker gets the row as it was claimed, in the same step that marked it: whatever
// the list does afterwards, it has the right video's title, cover and author.
TEST_F(SchedulerTest, AClaimCopiesTheRowItMarks) {
    context_.Form().AppendNumberedRow(
        "超级列表框1", {"", "标题甲", "v01", "https://p.test/c1", "7000000000000000001", "", "", "",
                        "", "作者甲"});
    scheduler_.RunPass();
    context_.Form().ClearRows("超级列表框1");
    ASSERT_EQ(claimed_.size(), 1u);
    const ClaimedDownload& d = claimed_[0];
    EXPECT_EQ(std::tie(d.row, d.title, d.mediaId, d.cover, d.articleId, d.nickname),
              std::make_tuple(std::size_t{0}, std::string("标题甲"), std::string("v01"),
                              std::string("https://p.test/c1"), std::string("7000000000000000001"),
                              std::string("作者甲")));
}

// A thread that cannot start leaves nothing held: the slot is free, the row waits again, the
// button is back on its start caption and the reason is there to read.
TEST_F(SchedulerTest, ADownloadThatCannotStartGivesBackItsSlotAndRowAndStops) {
    std::filesystem::create_directories(run_.Path() / "bin");
    std::ofstream(run_.Path() / "bin" / "youtube.exe") << "x";
    AddRows(2);
    context_.Form().SetCell("超级列表框1", 1, 5, "他处下载中");
    startFailure_ = "Resource temporarily unavailable";
    scheduler_.OnButton();
    ASSERT_TRUE(test_support::Eventually([this] { return !scheduler_.Running(); }));
    EXPECT_EQ(started_, std::vector<std::size_t>{0});  // no further row was tried
    EXPECT_EQ(activity_.Running(), 0);
    EXPECT_EQ(Status(0), "");
    EXPECT_EQ(Status(1), "他处下载中");
    EXPECT_EQ(context_.Form().Text("按钮_下载"), "开始下载");
    const std::string reason = "无法启动下载线程（Resource temporarily unavailable），已停止下载";
    EXPECT_EQ(context_.Form().Text("标签_下载提示"), reason);
    EXPECT_NE(context_.Form().Text("编辑框_日志").find(reason + "：title0"), std::string::npos);

    // Once threads start again, the next click downloads the row.
    startFailure_.reset();
    scheduler_.OnButton();
    EXPECT_TRUE(test_support::Eventually([this] { return Status(0) == "下载中"; }));
}

TEST_F(SchedulerTest, LookAlikeFailedAndDoneRowsAreNeverStarted) {
    AddRows(4);
    context_.Form().SetCell("超级列表框1", 0, 5, "雷同");
    context_.Form().SetCell("超级列表框1", 1, 5, "失败");
    context_.Form().SetCell("超级列表框1", 2, 5, "完成");
    context_.Form().SetCell("超级列表框1", 3, 5, "anything else waits");
    scheduler_.RunPass();
    EXPECT_EQ(started_, std::vector<std::size_t>{3});
}

TEST_F(SchedulerTest, ARowDownloadingElsewhereWaitsOutItsRetryDelayAndIsNotCounted) {
    form::FormModel& form = context_.Form();
    for (const char* id : {"6900000000000000001", "6900000000000000002"}) {
        form.AppendNumberedRow("超级列表框1", {"", "title", "", "", id});
        form.SetCell("超级列表框1", form.RowCount("超级列表框1") - 1, 5, "他处下载中");
    }
    AddRows(1);
    context_.Form().SetText("编辑框_同时下载数量", "2");
    activity_.PutOffRetry("6900000000000000001");  // just put off: 30 s to go
    scheduler_.RunPass();
    // The second was put off by nobody (or its wait is over); the put-off row takes no slot.
    EXPECT_EQ(started_, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(Status(0), "他处下载中");
    EXPECT_EQ(Status(1), "下载中");
}

TEST_F(SchedulerTest, EmptyListAndZeroLimit) {
    scheduler_.RunPass();
    EXPECT_EQ(context_.Form().Text("标签_下载提示"), "当前没有待下载视频");
    AddRows(1);
    context_.Form().SetText("编辑框_同时下载数量", "none");
    scheduler_.RunPass();
    EXPECT_TRUE(started_.empty());
}

TEST_F(SchedulerTest, ButtonNeedsTheDownloaderThenTogglesAndShowsTheDownloadPage) {
    form::FormModel& form = context_.Form();
    scheduler_.OnButton();
    EXPECT_EQ(ui_.Messages(),
              std::vector<std::string>{
                  "软件缺少必须的组件  bin\\youtube.exe，请完整下载软件，解压后使用。"});
    EXPECT_EQ(form.Text("按钮_下载"), "开始下载");

    std::filesystem::create_directories(run_.Path() / "bin");
    std::ofstream(run_.Path() / "bin" / "youtube.exe") << "x";
    scheduler_.OnButton();
    EXPECT_EQ(form.Text("按钮_下载"), "停止下载");
    EXPECT_EQ(form.Selection("选择夹1"), 3);
    scheduler_.OnButton();
    EXPECT_EQ(form.Text("按钮_下载"), "开始下载");
}

TEST_F(SchedulerTest, DiskGuardHoldsStartsAndLogsTheFreeSpaceWithItsFraction) {
    context_.Form().SetChecked("选择框_磁盘不足告警", true);
    free_ = {523.45703125, 700, 900};
    AddRows(1);
    AddRows(1);
    scheduler_.RunPass();
    EXPECT_EQ(started_, (std::vector<std::size_t>{0, 1}));
    std::string log = context_.Form().Text("编辑框_日志");
    EXPECT_EQ(log.find("磁盘不足，等待清理，目前剩余：523.45703125M\r\n缓存清理完毕\r\n"
                       "磁盘不足，等待清理，目前剩余：700M\r\n缓存清理完毕\r\n"),
              0u)
        << log;
    EXPECT_TRUE(free_.empty());  // the guard measured until 900 ≥ 800
}

TEST(DiskGuardFormat, DecimalWithFractionAndNoTrailingZeros) {
    EXPECT_EQ(FormatMegabytes(523.45703125), "523.45703125");
    EXPECT_EQ(FormatMegabytes(800), "800");
    EXPECT_EQ(FormatMegabytes(1.0 / 1024), "0.0009765625");
    EXPECT_TRUE(FreeMegabytes(std::filesystem::temp_directory_path()).has_value());
}

TEST_F(SchedulerTest, CacheCleanupSparesTheFilesOfRunningDownloads) {
    std::filesystem::path bin = run_.Path() / "bin";
    std::filesystem::create_directories(bin);
    for (const char* name : {"6900000000000000001.mp4", "6900000000000000001.mp4.part",
                             "6900000000000000002.mp4", "x.part", "youtube.exe"}) {
        std::ofstream(bin / name) << "x";
    }
    DownloadActivity::InUse running(activity_, "6900000000000000001");
    ClearDownloadCache(context_, activity_);
    EXPECT_TRUE(std::filesystem::exists(bin / "6900000000000000001.mp4"));
    EXPECT_TRUE(std::filesystem::exists(bin / "6900000000000000001.mp4.part"));
    EXPECT_FALSE(std::filesystem::exists(bin / "6900000000000000002.mp4"));
    EXPECT_FALSE(std::filesystem::exists(bin / "x.part"));
    EXPECT_TRUE(std::filesystem::exists(bin / "youtube.exe"));
    EXPECT_EQ(context_.Form().Text("编辑框_日志"), "缓存清理完毕\r\n");
}

}  // namespace
}  // namespace corvane::tasks
