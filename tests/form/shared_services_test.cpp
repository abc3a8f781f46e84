#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "form/folders.h"
#include "form/log_pane.h"
#include "form/pumped_delay.h"
#include "form/start_stop_button.h"
#include "form/worker.h"
#include "tests/support/temp_dir.h"

namespace corvane::form {
namespace {

using namespace std::chrono_literals;

template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds limit = 5s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(LogPane, WritesOnlyWhileTheBoxIsChecked) {
    FormModel form;
    LogPane log(form);
    form.SetChecked("选择框_输出日志", false);
    log.AppendLog("hidden");
    EXPECT_EQ(form.Text("编辑框_日志"), "");
    form.SetChecked("选择框_输出日志", true);
    log.AppendLog("shown");
    log.AppendLog("行二");
    EXPECT_EQ(form.Text("编辑框_日志"), "shown\r\n行二\r\n");
}

TEST(LogPane, EmptiesWholesaleOnceOverFiveHundredGbkBytes) {
    struct Case {
        std::string pane;
        bool emptied;
    };
    const std::string han = "字";  // 3 bytes in UTF-8, 2 in GBK
    std::string han250;
    std::string han251;
    for (int i = 0; i < 250; ++i)
        han250 += han;
    han251 = han250 + han;
    for (const Case& c : {Case{std::string(501, 'a'), true}, Case{std::string(500, 'a'), false},
                          Case{han250, false},  // 750 UTF-8 bytes, exactly 500 GBK bytes
                          Case{han251, true}}) {
        FormModel form;
        LogPane log(form);
        form.SetChecked("选择框_输出日志", true);
        form.SetText("编辑框_日志", c.pane);
        log.AppendLog("new");
        EXPECT_EQ(form.Text("编辑框_日志"), c.emptied ? "new\r\n" : c.pane + "new\r\n")
            << c.pane.size();
    }
}

TEST(PumpedDelay, ZeroReturnsAtOnceAndUnitsScale) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PumpedDelay(0, kMilliseconds));
    EXPECT_TRUE(PumpedDelay(-5, kHours));
    EXPECT_TRUE(PumpedDelay(30, kMilliseconds));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 30ms);
    EXPECT_LT(elapsed, 2s);
}

TEST(StartStopButton, CaptionRuleStartsStopsAndAStopInterruptsALongDelay) {
    FormModel form;
    LogPane log(form);
    form.SetChecked("选择框_输出日志", true);
    WorkerSlot slot;
    std::atomic<bool> unwound{false};
    struct Guard {
        std::atomic<bool>& flag;
        ~Guard() { flag = true; }
    };
    auto routine = [&](std::uint32_t) {
        Guard guard{unwound};
        log.AppendLog("started");
        PumpedDelay(1, kHours);
        log.AppendLog("never reached");
    };

    EXPECT_TRUE(ClickStartStopButton(form, "按钮_下载", "开始下载", "停止下载", slot, routine));
    EXPECT_EQ(form.Text("按钮_下载"), "停止下载");
    ASSERT_TRUE(WaitUntil([&] { return form.Text("编辑框_日志") == "started\r\n"; }));

    auto stopAt = std::chrono::steady_clock::now();
    EXPECT_FALSE(ClickStartStopButton(form, "按钮_下载", "开始下载", "停止下载", slot, routine));
    EXPECT_EQ(form.Text("按钮_下载"), "开始下载");
    ASSERT_TRUE(WaitUntil([&] { return !slot.Running(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 1s);
    EXPECT_TRUE(unwound.load());
    EXPECT_EQ(form.Text("编辑框_日志"), "started\r\n");

    // LogLock is free for another thread.
    auto locked = std::async(std::launch::async, [&] {
        bool got = log.LogLock().try_lock();
        if (got)
            log.LogLock().unlock();
        return got;
    });
    EXPECT_TRUE(locked.get());
}

TEST(StartStopButton, AnyOtherCaptionStopsAndRestoresTheStartText) {
    FormModel form;
    WorkerSlot slot;
    form.SetText("按钮_下载搜索页", "添加任务3/9");  // a progress text left by a finished run
    EXPECT_FALSE(ClickStartStopButton(form, "按钮_下载搜索页", "下载此搜索页所有视频", "停止", slot,
                                      [](std::uint32_t) { ADD_FAILURE(); }));
    EXPECT_EQ(form.Text("按钮_下载搜索页"), "下载此搜索页所有视频");
}

TEST(Worker, ArgumentArrivesAndAnEscapingErrorEndsOnlyTheWorker) {
    std::promise<std::uint32_t> seen;
    auto worker = StartWorker([&](std::uint32_t argument) { seen.set_value(argument); }, 42);
    EXPECT_EQ(seen.get_future().get(), 42u);
    auto failing = StartWorker([](std::uint32_t) { throw std::runtime_error("boom"); });
    EXPECT_TRUE(WaitUntil([&] { return !failing->Running(); }));
    EXPECT_FALSE(StopWorker(failing));
}

TEST(Folders, EnsureFolderPathCreatesEveryLevel) {
    test_support::TempDir dir("corvane-folders");
    const auto root = dir.Path() / "root";
    EXPECT_TRUE(EnsureFolderPath(root / "a" / "b" / "c"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b" / "c"));
    EXPECT_TRUE(EnsureFolderPath(root / "a"));
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(EnsureFolderPath(root / "file" / "below"));
}

}  // namespace
}  // namespace corvane::form
