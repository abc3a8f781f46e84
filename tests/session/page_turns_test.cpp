#include "session/page_turns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "util/stop_state.h"

namespace corvane::session {
namespace {

using namespace std::chrono_literals;

// Waits until `condition` holds; false after five seconds.
template <typename Condition>
bool Soon(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

TEST(PageTurnsTest, TurnsGoInTheOrderAskedAndOneAtATime) {
    PageTurns turns;
    PageTurns::Turn first = turns.Take();
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> holding{0};
    std::atomic<int> mostHolding{0};
    std::vector<std::thread> users;
    for (int user = 0; user < 4; ++user) {
        users.emplace_back([&, user] {
            const PageTurns::Turn turn = turns.Take();
            mostHolding = std::max(mostHolding.load(), ++holding);
            {
                std::lock_guard lock(mutex);
                order.push_back(user);
            }
            std::this_thread::sleep_for(5ms);
            --holding;
        });
        // Each in line before the next asks.
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(order.empty());
    first.Release();
    for (std::thread& user : users) {
        user.join();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(mostHolding.load(), 1);
    EXPECT_FALSE(turns.Busy());
}

TEST(PageTurnsTest, AHolderMayTakeAgainAndThePageIsFreeAfterTheOuterTurn) {
    PageTurns turns;
    {
        const PageTurns::Turn outer = turns.Take();
        {
            const PageTurns::Turn inner = turns.Take();
            EXPECT_TRUE(inner.Held());
        }
        EXPECT_TRUE(turns.Busy());
        PageTurns::Turn moved = turns.Take();
        PageTurns::Turn target;
        target = std::move(moved);
        EXPECT_FALSE(moved.Held());
        EXPECT_TRUE(target.Held());
    }
    EXPECT_FALSE(turns.Busy());
}

TEST(PageTurnsTest, AStoppedWaiterLeavesTheLineAndTheNextGetsItsTurn) {
    PageTurns turns;
    PageTurns::Turn held = turns.Take();
    const auto stop = std::make_shared<util::StopState>();
    std::atomic<bool> stopped{false};
    std::thread stoppedUser([&] {
        util::BindThreadStopState(stop);
        try {
            const PageTurns::Turn turn = turns.Take();
        } catch (const util::WorkerStopped&) {
            stopped = true;
        }
    });
    std::this_thread::sleep_for(50ms);
    std::atomic<bool> nextHad{false};
    std::thread nextUser([&] {
        const PageTurns::Turn turn = turns.Take();
        nextHad = true;
    });
    std::this_thread::sleep_for(50ms);
    stop->RequestStop();
    EXPECT_TRUE(Soon([&] { return stopped.load(); }));
    held.Release();
    EXPECT_TRUE(Soon([&] { return nextHad.load(); }));
    stoppedUser.join();
    nextUser.join();
    EXPECT_FALSE(turns.Busy());
}

}  // namespace
}  // namespace corvane::session
