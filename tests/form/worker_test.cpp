#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "form/pumped_delay.h"
#include "form/worker.h"
#include "form/worker_group.h"

namespace corvane::form {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    while (!predicate()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Each way the making of a thread fails: the start says so with a reason, returns instead
// of throwing, and the routine never runs.
TEST(StartWorker, AThreadThatCannotBeMadeIsReportedAndNothingRuns) {
    struct Case {
        const char* name;
        ThreadStarter starter;
        const char* failure;  // in the words of the program's messages where it knows them
    };
    const Case cases[] = {
        {"no thread",
         [](std::function<void()>) {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again), "pthread_create");
         },
         "线程过多或系统资源不足"},
        {"no memory", [](std::function<void()>) { throw std::bad_alloc(); }, "内存不足"},
        {"other error", [](std::function<void()>) { throw std::runtime_error("refused"); },
         "refused"},
        {"not an exception", [](std::function<void()>) { throw 7; }, "未知错误"},
    };
    for (const Case& c : cases) {
        std::atomic<bool> ran{false};
        WorkerStart start;
        {
            ScopedThreadStarter refuse(c.starter);
            start = StartWorker([&](std::uint32_t) { ran = true; });
        }
        EXPECT_FALSE(start.Started()) << c.name;
        EXPECT_EQ(start.worker, nullptr) << c.name;
        EXPECT_EQ(start.failure, c.failure) << c.name;
        EXPECT_FALSE(StopWorker(start.worker)) << c.name;
        EXPECT_FALSE(ran.load()) << c.name;
    }
    EXPECT_EQ(WorkerStartFailureText("Resource temporarily unavailable"),
              "无法创建线程（Resource temporarily unavailable）");
}

TEST(StartWorker, TheProgramsOwnThreadsComeBackWhenTheTestStarterGoes) {
    {
        ScopedThreadStarter outer([](std::function<void()>) { throw std::bad_alloc(); });
        {
            // Runs the body on the caller's thread: a nested replacement wins while it lives.
            ScopedThreadStarter inner([](std::function<void()> body) { body(); });
            std::uint32_t seen = 0;
            const WorkerStart start =
                StartWorker([&](std::uint32_t argument) { seen = argument; }, 7);
            ASSERT_TRUE(start.Started());
            EXPECT_EQ(seen, 7u);
            EXPECT_FALSE(start.worker->Running());
        }
        EXPECT_FALSE(StartWorker([](std::uint32_t) {}).Started());
    }
    std::atomic<bool> ran{false};
    const WorkerStart start = StartWorker([&](std::uint32_t) { ran = true; });
    ASSERT_TRUE(start.Started()) << start.failure;
    EXPECT_TRUE(start.failure.empty());
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
}

// A worker that does not reach a wait point for a while: the stop reaches it only once
// `release` is set.
WorkerRoutine IgnoresTheStopUntil(const std::shared_ptr<std::atomic<bool>>& release) {
    return [release](std::uint32_t) {
        while (!release->load()) {
            std::this_thread::sleep_for(1ms);
        }
        PumpedDelay(1, kHours);
    };
}

TEST(WorkerGroup, StopAndWaitCountsTheWorkersLeftRunningAtTheDeadline) {
    WorkerGroup group;
    auto release = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(group.Start(IgnoresTheStopUntil(release)).Started());
    ASSERT_TRUE(group.Start([](std::uint32_t) { PumpedDelay(1, kHours); }).Started());
    ASSERT_TRUE(group.Start([](std::uint32_t) {}).Started());  // ends by itself
    EXPECT_TRUE(group.AnyRunning());

    // The deadline has passed already: the stop is asked, the answer comes at once.
    EXPECT_GE(group.StopAndWait(Clock::now()), 1u);
    // Time enough for the others to end; the one that ignores the stop is left.
    EXPECT_EQ(group.StopAndWait(Clock::now() + 1s), 1u);
    EXPECT_TRUE(group.AnyRunning());

    *release = true;
    EXPECT_EQ(group.StopAndWait(Clock::now() + 10s), 0u);
    EXPECT_FALSE(group.AnyRunning());
}

TEST(WorkerGroup, StopAllReachesEveryWorkerAndAFailedStartIsNotKept) {
    WorkerGroup group;
    std::atomic<int> unwound{0};
    struct Count {
        std::atomic<int>& count;
        ~Count() { ++count; }
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(group
                        .Start([&](std::uint32_t) {
                            Count count{unwound};
                            PumpedDelay(1, kHours);
                        })
                        .Started());
    }
    {
        ScopedThreadStarter refuse([](std::function<void()>) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        });
        const WorkerStart failed = group.Start([](std::uint32_t) {});
        EXPECT_FALSE(failed.Started());
        EXPECT_FALSE(failed.failure.empty());
    }
    group.StopAll();
    EXPECT_TRUE(WaitUntil([&] { return !group.AnyRunning(); }));
    EXPECT_EQ(unwound.load(), 3);
    EXPECT_EQ(group.StopAndWait(Clock::now()), 0u);
}

// The group's destructor asks its workers to stop and does not wait for them.
TEST(WorkerGroup, GoingAwayStopsItsWorkersWithoutWaiting) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    WorkerHandle ignoring;
    WorkerHandle waiting;
    {
        WorkerGroup group;
        ignoring = group.Start(IgnoresTheStopUntil(release)).worker;
        waiting = group.Start([](std::uint32_t) { PumpedDelay(1, kHours); }).worker;
        ASSERT_TRUE(ignoring && waiting);
    }
    EXPECT_TRUE(ignoring->StopRequested());
    EXPECT_TRUE(ignoring->Running());
    EXPECT_TRUE(WaitUntil([&] { return !waiting->Running(); }));
    *release = true;
    EXPECT_TRUE(WaitUntil([&] { return !ignoring->Running(); }));
}

}  // namespace
}  // namespace corvane::form
