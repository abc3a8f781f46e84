/*
 * Checks how a worker thread is told to stop and unwinds from its wait points. One shared
 * StopState is bound to a thread with BindThreadStopState. After RequestStop, InterruptibleSleep
 * and ThrowIfStopRequested throw WorkerStopped on that thread. A thread without a state is
 * unaffected, and a StopExemption suspends the effect for its scope.
 */
#include "util/stop_state.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

using namespace std::chrono_literals;

TEST(StopState, SleepEndsAtOnceOnStopAndUnwinds) {
    auto state = std::make_shared<StopState>();
    auto outcome = std::async(std::launch::async, [state] {
        BindThreadStopState(state);
        auto start = std::chrono::steady_clock::now();
        try {
            InterruptibleSleep(60s);
        } catch (const WorkerStopped&) {
            return std::chrono::steady_clock::now() - start;
        }
        // Reached if the sleep ran its full minute without throwing; the maximum duration then
        // fails the two-second check below.
        return std::chrono::steady_clock::duration::max();
    });
    // Gives the worker time to get into its sleep, so that the request has to wake it.
    std::this_thread::sleep_for(50ms);
    state->RequestStop();
    ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
    EXPECT_LT(outcome.get(), 2s);
}

TEST(StopState, ThreadsWithoutAWorkerStateNeverThrow) {
    // The binding belongs to the thread, so passing null makes sure that this one has none.
    BindThreadStopState(nullptr);
    EXPECT_FALSE(ThreadStopRequested());
    EXPECT_NO_THROW(ThrowIfStopRequested());
    EXPECT_NO_THROW(InterruptibleSleep(1ms));
}

// A stopped worker's clean-up in a destructor: its wait points neither throw nor end
// early inside the exemption, and the worker is a stopped worker again after it.
TEST(StopState, AnExemptionLetsAStoppedWorkerCleanUp) {
    auto state = std::make_shared<StopState>();
    state->RequestStop();
    auto outcome = std::async(std::launch::async, [state] {
        BindThreadStopState(state);
        bool cleanedUp = false;
        {
            const StopExemption exempt;
            EXPECT_FALSE(ThreadStopRequested());
            InterruptibleSleep(20ms);
            cleanedUp = true;
        }
        // Leaving the scope must bring back the same state with its request still pending.
        EXPECT_EQ(ThreadStopState(), state.get());
        EXPECT_THROW(ThrowIfStopRequested(), WorkerStopped);
        return cleanedUp;
    });
    EXPECT_TRUE(outcome.get());
}

TEST(StopState, RequestBeforeTheWaitPointIsNotLost) {
    auto state = std::make_shared<StopState>();
    state->RequestStop();
    auto threw = std::async(std::launch::async, [state] {
        BindThreadStopState(state);
        try {
            // Even a sleep of zero length has to check for a request made earlier.
            InterruptibleSleep(0ms);
        } catch (const WorkerStopped&) {
            return true;
        }
        return false;
    });
    EXPECT_TRUE(threw.get());
}

}  // namespace
}  // namespace corvane::util
