/*
 * Exercises the line in which worker threads wait for their turn at a page. A turn lasts as long
 * as its Turn object, so the tests hold one in a worker, let other threads ask, and then let go
 * through a flag. Whether a thread counts as a worker depends on the stop state bound to it, and
 * the same state is what ends a wait early. Short sleeps give threads time to get in line, while
 * outcomes are awaited with joins or bounded polling.
 */
#include "session/page_turns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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

// A thread as the program's workers are: with a stop state of its own.
std::thread Worker(std::function<void()> work,
                   std::shared_ptr<util::StopState> stop = std::make_shared<util::StopState>()) {
    return std::thread([work = std::move(work), stop = std::move(stop)] {
        // The binding belongs to the calling thread, so it has to happen in here and before work()
        // asks for a turn; a thread without it gets an empty turn.
        util::BindThreadStopState(stop);
        work();
    });
}

// Runs `test` on a worker and waits for it.
void OnWorker(const std::function<void()>& test) {
    Worker(test).join();
}

TEST(PageTurnsTest, TurnsGoInTheOrderAskedAndOneAtATime) {
    PageTurns turns;
    std::mutex firstMutex;
    std::condition_variable firstChanged;
    bool firstHeld = false;
    bool firstLetGo = false;
    std::thread first = Worker([&] {
        PageTurns::Turn turn = turns.Take();
        std::unique_lock lock(firstMutex);
        firstHeld = true;
        firstChanged.notify_all();
        // The wait gives up firstMutex but not the turn, so the test can go on while the page
        // stays taken.
        firstChanged.wait(lock, [&] { return firstLetGo; });
    });
    {
        std::unique_lock lock(firstMutex);
        // The users may start only once the first worker holds the page, or one of them could get
        // ahead of it.
        firstChanged.wait(lock, [&] { return firstHeld; });
    }
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> holding{0};
    std::atomic<int> mostHolding{0};
    std::vector<std::thread> users;
    for (int user = 0; user < 4; ++user) {
        users.push_back(Worker([&, user] {
            const PageTurns::Turn turn = turns.Take();
            // The count includes this user, so it is 1 as long as turns do not overlap; two
            // holders at once would make it 2.
            mostHolding = std::max(mostHolding.load(), ++holding);
            {
                std::lock_guard lock(mutex);
                order.push_back(user);
            }
            std::this_thread::sleep_for(5ms);
            --holding;
        }));
        // Each in line before the next asks.
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(order.empty());
    {
        std::lock_guard lock(firstMutex);
        firstLetGo = true;
        firstChanged.notify_all();
    }
    first.join();
    for (std::thread& user : users) {
        user.join();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(mostHolding.load(), 1);
    EXPECT_FALSE(turns.Busy());
}

TEST(PageTurnsTest, AHolderMayTakeAgainAndThePageIsFreeAfterTheOuterTurn) {
    PageTurns turns;
    OnWorker([&] {
        const PageTurns::Turn outer = turns.Take();
        {
            const PageTurns::Turn inner = turns.Take();
            EXPECT_TRUE(inner.Held());
        }
        EXPECT_TRUE(turns.Busy());
        // The outer turn is still held, so this nested one is granted at once. Moving it hands the
        // hold to target and leaves moved empty, so that the hold is given back once.
        PageTurns::Turn moved = turns.Take();
        PageTurns::Turn target;
        target = std::move(moved);
        EXPECT_FALSE(moved.Held());
        EXPECT_TRUE(target.Held());
    });
    EXPECT_FALSE(turns.Busy());
}

TEST(PageTurnsTest, ThreadsThatAreNoWorkersNeverWait) {
    PageTurns turns;
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread holder = Worker([&] {
        const PageTurns::Turn turn = turns.Take();
        held = true;
        while (!done) {
            std::this_thread::sleep_for(5ms);
        }
    });
    ASSERT_TRUE(Soon([&] { return held.load(); }));
    // The window's thread, a thread of the kit: an empty turn, at once.
    const PageTurns::Turn passing = turns.Take();
    EXPECT_FALSE(passing.Held());
    // The holder lets go only now, after Take() has returned above; had that call waited for the
    // page, the test would not get here.
    done = true;
    holder.join();
}

TEST(PageTurnsTest, AStoppedWaiterLeavesTheLineAndTheNextGetsItsTurn) {
    PageTurns turns;
    std::atomic<bool> held{false};
    std::atomic<bool> letGo{false};
    std::thread holder = Worker([&] {
        const PageTurns::Turn turn = turns.Take();
        held = true;
        while (!letGo) {
            std::this_thread::sleep_for(5ms);
        }
    });
    ASSERT_TRUE(Soon([&] { return held.load(); }));
    const auto stop = std::make_shared<util::StopState>();
    std::atomic<bool> stopped{false};
    std::thread stoppedUser = Worker(
        [&] {
            try {
                const PageTurns::Turn turn = turns.Take();
            } catch (const util::WorkerStopped&) {
                stopped = true;
            }
        },
        stop);
    // Lets the worker that will be stopped get in line first, so that the next one queues up
    // behind it.
    std::this_thread::sleep_for(50ms);
    std::atomic<bool> nextHad{false};
    std::thread nextUser = Worker([&] {
        const PageTurns::Turn turn = turns.Take();
        nextHad = true;
    });
    std::this_thread::sleep_for(50ms);
    stop->RequestStop();
    // Checked while the holder still has the page, so it is the stop and not a free page that
    // ended the wait.
    EXPECT_TRUE(Soon([&] { return stopped.load(); }));
    letGo = true;
    EXPECT_TRUE(Soon([&] { return nextHad.load(); }));
    holder.join();
    stoppedUser.join();
    nextUser.join();
    EXPECT_FALSE(turns.Busy());
}

}  // namespace
}  // namespace corvane::session
