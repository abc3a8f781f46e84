/*
 * Checks in which order an InputSender runs posted items and which queued moves it drops, by
 * letting the items write to a list or a counter that is compared after Flush().
 */
#include "session/input_sender.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::session {
namespace {

TEST(InputSenderTest, SendsInOrderAndKeepsOnlyTheNewestOfQueuedMoves) {
    InputSender sender;
    std::mutex mutex;
    std::vector<std::string> sent;
    auto record = [&](std::string what) {
        return [&, what] {
            std::lock_guard lock(mutex);
            sent.push_back(what);
        };
    };
    // Hold the sender on its first item so the rest queue up behind it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    sender.Post([released] { released.wait(); });
    sender.Post(record("move 1"), true);
    sender.Post(record("move 2"), true);
    sender.Post(record("press"));
    sender.Post(record("move 3"), true);
    sender.Post(record("move 4"), true);
    sender.Post(record("release"));
    release.set_value();
    // The first item must be released before this call, which waits for the queued items to run,
    // and the mutex may be taken only after it, because the recording items lock it too.
    sender.Flush();

    const std::vector<std::string> expected{"move 2", "press", "move 4", "release"};
    std::lock_guard lock(mutex);
    EXPECT_EQ(sent, expected);
}

TEST(InputSenderTest, FlushWithNothingPostedReturns) {
    InputSender sender;
    sender.Flush();
    int sent = 0;
    sender.Post([&] { ++sent; });
    sender.Flush();
    EXPECT_EQ(sent, 1);
}

}  // namespace
}  // namespace corvane::session
