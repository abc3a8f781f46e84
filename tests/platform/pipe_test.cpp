/*
 * Exercises bounded writes, reads and readiness waits on real pipes whose ends are owned by
 * UniqueFd. The write tests make the writing end non-blocking, so that WriteAll has to end by its
 * deadline, by a stop request, by a closed reader or by finishing. The read and ownership tests
 * then tell the pipe's states apart by closing one end and looking at what the other end reports.
 */
#include "platform/pipe.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// A pipe whose writing end waits instead of blocking, as a bounded writer needs it.
PipePair NonBlockingPipe() {
    PipePair pipe;
    EXPECT_TRUE(MakePipe(pipe));
    EXPECT_TRUE(SetNonBlocking(pipe.write));
    return pipe;
}

// More than any pipe holds by default.
const std::string kLargerThanAPipe(4 * 1024 * 1024, 'x');

TEST(PipeWrite, GivesUpOnAReaderThatTakesNothing) {
    PipePair pipe = NonBlockingPipe();  // the reading end stays open, and nobody reads
    const WriteResult result =
        WriteAll(pipe.write, kLargerThanAPipe, std::chrono::steady_clock::now() + 200ms);
    EXPECT_EQ(result.status, WriteResult::Status::kTimedOut);
    EXPECT_GT(result.written, 0U);  // what fitted went out
    EXPECT_LT(result.written, kLargerThanAPipe.size());
}

TEST(PipeWrite, AStopRequestEndsTheWaitLongBeforeItsBound) {
    PipePair pipe = NonBlockingPipe();
    // Both flags cross threads: stop is set by the helper thread, and asked proves that the
    // callback was consulted during the wait.
    std::atomic<bool> stop{false};
    std::atomic<bool> asked{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop = true;
    });
    // With the deadline an hour away and the flag raised after 100 ms, kStopped can come from the
    // callback alone.
    const WriteResult result =
        WriteAll(pipe.write, kLargerThanAPipe, std::chrono::steady_clock::now() + 1h, [&] {
            asked = true;
            return stop.load();
        });
    stopper.join();
    EXPECT_TRUE(asked.load());
    EXPECT_EQ(result.status, WriteResult::Status::kStopped);
}

TEST(PipeWrite, AGoneReaderIsABrokenPipeNotTheEndOfTheProgram) {
    PipePair pipe = NonBlockingPipe();
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process, so
    // reaching the checks below is part of the test.
    pipe.read.Reset();
    const WriteResult result =
        WriteAll(pipe.write, "message", std::chrono::steady_clock::now() + 1h);
    EXPECT_EQ(result.status, WriteResult::Status::kBroken);
    EXPECT_EQ(result.written, 0U);
    EXPECT_EQ(WriteNow(pipe.write, "x"), 0U);
}

TEST(PipeWrite, WritesEverythingToAReaderThatKeepsUp) {
    PipePair pipe = NonBlockingPipe();
    std::string received;
    std::thread reader([&] {
        std::array<char, 65536> buffer;
        for (;;) {
            const ReadResult got = ReadSome(pipe.read, buffer);
            if (got.status != ReadResult::Status::kData) {
                return;
            }
            received.append(buffer.data(), got.size);
        }
    });
    const WriteResult result =
        WriteAll(pipe.write, kLargerThanAPipe, std::chrono::steady_clock::now() + 1h);
    // Close before joining: the reader leaves its loop when it sees the end of the data, and with
    // the writing end still open the join could wait forever.
    pipe.write.Reset();
    reader.join();
    EXPECT_EQ(result.status, WriteResult::Status::kWritten);
    EXPECT_EQ(result.written, kLargerThanAPipe.size());
    EXPECT_EQ(received, kLargerThanAPipe);
}

TEST(PipeRead, TellsDataNothingYetAndTheEndApart) {
    PipePair pipe;
    ASSERT_TRUE(MakePipe(pipe));
    ASSERT_TRUE(SetNonBlocking(pipe.read));
    std::array<char, 16> buffer;
    const std::array<int, 2> fds{-1, pipe.read.Get()};  // -1 is skipped
    // Both start as true, so the false expected for the skipped entry shows that the wait wrote
    // it.
    std::array<bool, 2> ready{true, true};

    EXPECT_EQ(WaitReadable(fds, ready, 20ms), WaitStatus::kTimedOut);
    EXPECT_EQ(ReadSome(pipe.read, buffer).status, ReadResult::Status::kWouldBlock);

    ASSERT_EQ(WriteNow(pipe.write, "abc"), 3U);
    // No time limit is needed here, as the three bytes are already in the pipe.
    EXPECT_EQ(WaitReadable(fds, ready, std::nullopt), WaitStatus::kReady);
    EXPECT_FALSE(ready[0]);
    EXPECT_TRUE(ready[1]);
    const ReadResult data = ReadSome(pipe.read, buffer);
    EXPECT_EQ(data.status, ReadResult::Status::kData);
    EXPECT_EQ(std::string(buffer.data(), data.size), "abc");

    pipe.write.Reset();
    EXPECT_EQ(WaitReadable(fds, ready, std::nullopt), WaitStatus::kReady);
    EXPECT_TRUE(ready[1]);  // the end is something to read as well
    EXPECT_EQ(ReadSome(pipe.read, buffer).status, ReadResult::Status::kEnd);
}

TEST(UniqueFd, ClosesWhatItOwnsAndHandsOwnershipOn) {
    PipePair pipe;
    ASSERT_TRUE(MakePipe(pipe));
    const int readEnd = pipe.read.Get();
    UniqueFd moved = std::move(pipe.read);
    EXPECT_FALSE(pipe.read.Valid());
    EXPECT_EQ(moved.Get(), readEnd);
    // Release gives up the descriptor without closing it, so the new owner is the one that closes
    // it, and it is closed once.
    UniqueFd released(moved.Release());
    EXPECT_FALSE(moved.Valid());
    released.Reset();
    // With the only reading end closed, the writer sees a broken pipe.
    ASSERT_TRUE(SetNonBlocking(pipe.write));
    EXPECT_EQ(WriteAll(pipe.write, "x", std::chrono::steady_clock::now() + 1h).status,
              WriteResult::Status::kBroken);
}

}  // namespace
}  // namespace corvane::platform
