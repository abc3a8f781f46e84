/*
 * Tests the services the form's code shares: the log pane, interruptible delays, the start/stop
 * button, workers and the creation of folders. A button click reads the caption to decide between
 * starting and stopping, and starting puts a routine on a thread kept by a WorkerSlot or a
 * WorkerGroup. A stop takes effect inside PumpedDelay, which leaves the routine by unwinding its
 * stack. Since workers finish on their own threads, the tests poll for the end of one instead of
 * expecting it as soon as the click returns.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "form/app_context.h"
#include "form/folders.h"
#include "form/log_pane.h"
#include "form/pumped_delay.h"
#include "form/start_stop_button.h"
#include "form/worker.h"
#include "form/worker_group.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::form {
namespace {

using namespace std::chrono_literals;

// Polls every 5 ms until the predicate holds or the limit has passed. The predicate is tested
// before the clock, so one that comes true during the last sleep still counts.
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
    // "hidden" is missing because text logged while the box is unchecked is dropped, not kept for
    // later. Each entry ends in CR LF, the last one too.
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
    // The length that counts is that of the text already in the pane, before the new line is
    // added. 500 letters are not over the limit, so the pane grows to 505 bytes with "new" and its
    // CR LF; 501 letters, or 251 characters at 502 GBK bytes, are removed first.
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
    // A negative amount counts as no wait whatever its unit, so only the 30 ms below should take
    // time. The upper limit of 2 s leaves room for a busy machine.
    EXPECT_TRUE(PumpedDelay(-5, kHours));
    EXPECT_TRUE(PumpedDelay(30, kMilliseconds));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 30ms);
    EXPECT_LT(elapsed, 2s);
}

// A program's context without a desktop: the form, the log pane (shown) and its file.
class StartStopButtonTest : public ::testing::Test {
protected:
    StartStopButtonTest() { context_.Form().SetChecked("选择框_输出日志", true); }

    FormModel& Form() { return context_.Form(); }

    test_support::TempDir run_{"corvane-start-stop"};
    RecordingUiServices ui_;
    // Built from run_ and ui_, so it is declared after them. It is also destroyed before them,
    // while the folder and the services still exist.
    AppContext context_{run_.Path(), AppConfig{}, ui_};
};

TEST_F(StartStopButtonTest, CaptionRuleStartsStopsAndAStopInterruptsALongDelay) {
    WorkerSlot slot;
    std::atomic<bool> unwound{false};
    // Its destructor sets the flag when the routine's stack is unwound, which shows that a stop
    // runs the destructors of the routine's local objects.
    struct Guard {
        std::atomic<bool>& flag;
        ~Guard() { flag = true; }
    };
    auto routine = [&](std::uint32_t) {
        Guard guard{unwound};
        context_.Log().AppendLog("started");
        PumpedDelay(1, kHours);
        context_.Log().AppendLog("never reached");
    };

    const StartStopClick start =
        ClickStartStopButton(context_, "按钮_下载", "开始下载", "停止下载", slot, routine);
    EXPECT_TRUE(start.started);
    EXPECT_FALSE(start.stopped);
    EXPECT_EQ(Form().Text("按钮_下载"), "停止下载");
    // Waits until the routine has logged, so the next click stops a worker that has already
    // entered its routine and constructed its guard.
    ASSERT_TRUE(WaitUntil([&] { return Form().Text("编辑框_日志") == "started\r\n"; }));

    auto stopAt = std::chrono::steady_clock::now();
    const StartStopClick stop =
        ClickStartStopButton(context_, "按钮_下载", "开始下载", "停止下载", slot, routine);
    EXPECT_FALSE(stop.started);
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(Form().Text("按钮_下载"), "开始下载");
    // The caption is back as soon as the click returns, but the worker ends a little later on its
    // own thread, so its end is waited for. It must come within 1 s of the stop, although the
    // delay was for an hour.
    ASSERT_TRUE(WaitUntil([&] { return !slot.Running(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 1s);
    EXPECT_TRUE(unwound.load());
    EXPECT_EQ(Form().Text("编辑框_日志"), "started\r\n");

    // LogLock is free for another thread.
    auto locked = std::async(std::launch::async, [&] {
        // A lock still held by the stopped worker would make try_lock return false. The unlock
        // below is on the same thread, as a mutex requires.
        bool got = context_.Log().LogLock().try_lock();
        if (got)
            context_.Log().LogLock().unlock();
        return got;
    });
    EXPECT_TRUE(locked.get());
}

TEST_F(StartStopButtonTest, AnyOtherCaptionStopsAndRestoresTheStartText) {
    WorkerSlot slot;
    Form().SetText("按钮_下载搜索页", "添加任务3/9");  // a progress text left by a finished run
    // The caption is not the start text, so the click counts as a stop even though the slot is
    // empty, and the routine must not run. `stopped` thus tells which way the click went, not that
    // a worker was running.
    EXPECT_TRUE(ClickStartStopButton(context_, "按钮_下载搜索页", "下载此搜索页所有视频", "停止",
                                     slot, [](std::uint32_t) { ADD_FAILURE(); })
                    .stopped);
    EXPECT_EQ(Form().Text("按钮_下载搜索页"), "下载此搜索页所有视频");
}

// Whichever way the button keeps its workers, a start that gets no thread leaves the button
// ready to start again and says why, and the next click starts.
TEST_F(StartStopButtonTest, AStartWithoutAThreadKeepsTheStartCaptionAndSaysWhy) {
    WorkerSlot slot;
    WorkerGroup group;
    std::atomic<int> runs{0};
    auto routine = [&](std::uint32_t) {
        ++runs;
        PumpedDelay(1, kHours);
    };
    // The same button with its worker kept in a slot and then in a group; both must behave alike
    // in the loop below.
    const std::function<StartStopClick()> clicks[] = {
        [&] {
            return ClickStartStopButton(context_, "按钮_下载", "开始下载", "停止下载", slot,
                                        routine);
        },
        [&] {
            return ClickStartStopButton(context_, "按钮_下载", "开始下载", "停止下载", group,
                                        routine);
        },
    };
    for (const auto& click : clicks) {
        // Empties the pane for each round, because the failure message is compared with its whole
        // text.
        Form().SetText("编辑框_日志", "");
        {
            // While this object lives, starting a thread throws as it does when the system has
            // none left. The block ends before the next click, which therefore gets a real thread.
            ScopedThreadStarter refuse([](std::function<void()>) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            });
            const StartStopClick failed = click();
            EXPECT_FALSE(failed.started);
            EXPECT_FALSE(failed.stopped);
            EXPECT_FALSE(failed.failure.empty());
            EXPECT_EQ(Form().Text("按钮_下载"), "开始下载");
            EXPECT_EQ(Form().Text("编辑框_日志"), "无法创建线程（" + failed.failure + "）\r\n");
            EXPECT_FALSE(slot.Running());
            EXPECT_FALSE(group.AnyRunning());
        }
        ASSERT_TRUE(click().started);
        EXPECT_EQ(Form().Text("按钮_下载"), "停止下载");
        EXPECT_TRUE(click().stopped);
        // The routine refers to local variables of this test, so both workers must have ended
        // before the test returns.
        EXPECT_TRUE(WaitUntil([&] { return !slot.Running() && !group.AnyRunning(); }));
    }
    EXPECT_EQ(runs.load(), 2);
}

TEST(Worker, ArgumentArrivesAndAnEscapingErrorEndsOnlyTheWorker) {
    std::promise<std::uint32_t> seen;
    const WorkerStart worker =
        StartWorker([&](std::uint32_t argument) { seen.set_value(argument); }, 42);
    // Must be an ASSERT: without a worker nothing would set the promise, and get() below would
    // block for good.
    ASSERT_TRUE(worker.Started());
    EXPECT_EQ(seen.get_future().get(), 42u);
    // An exception that escapes a bare std::thread ends the whole program. Here it must end just
    // this worker, and stopping it afterwards returns false because nothing is left to stop.
    const WorkerHandle failing =
        StartWorker([](std::uint32_t) { throw std::runtime_error("boom"); }).worker;
    ASSERT_TRUE(failing);
    EXPECT_TRUE(WaitUntil([&] { return !failing->Running(); }));
    EXPECT_FALSE(StopWorker(failing));
}

TEST(Folders, EnsureFolderPathCreatesEveryLevel) {
    test_support::TempDir dir("corvane-folders");
    const auto root = dir.Path() / "root";
    EXPECT_TRUE(EnsureFolderPath(root / "a" / "b" / "c"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b" / "c"));
    // A folder that already exists counts as success.
    EXPECT_TRUE(EnsureFolderPath(root / "a"));
    // The temporary stream is closed at the end of this statement, so a regular file stands where
    // the next call needs a folder. That call must return false.
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(EnsureFolderPath(root / "file" / "below"));
}

}  // namespace
}  // namespace corvane::form
