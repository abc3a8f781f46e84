/*
 * Tests a CdpConnection over two real pipes, with a scripted peer on its own thread in place of a
 * browser. Commands go through commands_ to Serve(), which cuts them at NUL and runs the script;
 * its events and answers come back through replies_. A test takes the connection from Connect(),
 * calls Start() with its event and close callbacks, and then uses Call or Send. The connection
 * holds the write end that keeps Serve() reading, so it must be destroyed before the FakeBrowser,
 * which the tests ensure by declaring it second.
 */
#include "browser/detail/cdp_connection.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "browser/detail/message_splitter.h"
#include "util/stop_state.h"

namespace corvane::browser::detail {
namespace {

using platform::MakePipe;
using platform::PipePair;

using namespace std::chrono_literals;

// Plays the browser's side of the pipes: reads the kit's commands and answers as the
// test's script says.
class FakeBrowser {
public:
    using Script = std::function<void(const rapidjson::Document& command, FakeBrowser& self)>;

    // The thread starts only in Connect(), so an object that was never connected has nothing to
    // join.
    explicit FakeBrowser(Script script) : script_(std::move(script)) {
        MakePipe(commands_);
        MakePipe(replies_);
    }
    // The join waits until Serve() returns, which takes the end of the command pipe or a read
    // error. Destroying this object while the connection still holds the write end would block
    // here.
    ~FakeBrowser() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Can be called once: it moves the connection's two pipe ends away, and assigning to thread_
    // while it is still joinable would end the process.
    std::unique_ptr<CdpConnection> Connect() {
        auto connection =
            std::make_unique<CdpConnection>(std::move(commands_.write), std::move(replies_.read));
        thread_ = std::thread([this] { Serve(); });
        return connection;
    }

    void Write(const std::string& message) {
        // The NUL ends the message for the reader. It is built with a count because a plain "\0"
        // literal would convert to an empty string.
        const std::string framed = message + std::string(1, '\0');
        [[maybe_unused]] const auto written =
            ::write(replies_.write.Get(), framed.data(), framed.size());
    }
    // Repeats the command's id, by which the answer finds its caller. The body is a bare JSON
    // member without outer braces: id 3 with "result":{} becomes {"id":3,"result":{}}.
    void Answer(const rapidjson::Document& command, const std::string& body) {
        Write("{\"id\":" + std::to_string(command["id"].GetInt64()) + "," + body + "}");
    }
    // As if the browser died: its end of the reply pipe closes.
    void Vanish() { replies_.write.Reset(); }

private:
    void Serve() {
        // Lives outside the loop because one read may end in the middle of a command, and the
        // splitter keeps that tail for the next read.
        MessageSplitter splitter;
        char buffer[4096];
        for (;;) {
            const auto got = ::read(commands_.read.Get(), buffer, sizeof buffer);
            // Zero means the connection closed its end, a negative value that the read failed;
            // both end the thread so that the destructor can join it.
            if (got <= 0) {
                return;
            }
            for (const auto& text :
                 splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(got)))) {
                rapidjson::Document command;
                command.Parse(text.c_str());
                // After Vanish() commands are still drained, but the script no longer runs, as it
                // would have no pipe to answer on.
                if (command.IsObject() && replies_.write.Valid()) {
                    script_(command, *this);
                }
            }
        }
    }

    Script script_;
    // After Connect() only the read end of commands_ and the write end of replies_ are still owned
    // here.
    PipePair commands_;
    PipePair replies_;
    std::thread thread_;
};

// "Echo" answers with its params' value after an event; "Fail" answers an error;
// anything else is never answered.
void EchoScript(const rapidjson::Document& command, FakeBrowser& browser) {
    const std::string method = command["method"].GetString();
    if (method == "Echo") {
        const auto value = command["params"]["value"].GetInt();
        // The event is written before the answer. The test that adds up the events right after the
        // last answer depends on this order.
        browser.Write(R"({"method":"Test.event","sessionId":"S1","params":{"value":)" +
                      std::to_string(value) + "}}");
        browser.Answer(command, R"("result":{"echoed":)" + std::to_string(value) + "}");
    } else if (method == "Surrogate") {
        browser.Answer(command, R"("result":{"text":"cut \uD83D emoji"})");
    } else if (method == "Fail") {
        browser.Answer(command, R"("error":{"code":-32000,"message":"No such thing"})");
    }
}

// Captures the number by value because the writer runs after this function has returned.
// EchoScript reads it back as params.value.
ParamsWriter Value(int value) {
    return [value](JsonWriter& w) {
        w.Key("value");
        w.Int(value);
    };
}

TEST(CdpConnectionTest, AnswersReachTheirCallersAndEventsTheSink) {
    FakeBrowser browser(EchoScript);
    auto connection = browser.Connect();
    std::atomic<int> eventSum{0};
    connection->Start(
        [&](const CdpEvent& event) {
            if (event.method == "Test.event" && event.session == "S1") {
                eventSum += event.params["value"].GetInt();
            }
        },
        {});

    // Eight calls wait at once, each with its own number, so an answer handed to the wrong caller
    // shows up as a mismatch.
    std::vector<std::future<int>> callers;
    for (int i = 1; i <= 8; ++i) {
        callers.push_back(std::async(std::launch::async, [&connection, i] {
            const auto reply = connection->Call("Echo", Value(i), "S1", 10s);
            return reply.Ok() ? reply.Result()["echoed"].GetInt() : -1;
        }));
    }
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(callers[i - 1].get(), i);
    }
    // 1 + 2 + ... + 8 = 36. This is checked before the Send below, whose event would add 42.
    EXPECT_EQ(eventSum.load(), 36);

    std::promise<int> async;
    ASSERT_TRUE(connection->Send("Echo", Value(42), {}, [&](const CdpReply& reply) {
        async.set_value(reply.Ok() ? reply.Result()["echoed"].GetInt() : -1);
    }));
    // Taking the future after Send is fine, since a promise keeps a value that was set earlier.
    auto asyncResult = async.get_future();
    ASSERT_EQ(asyncResult.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(asyncResult.get(), 42);
}

TEST(CdpConnectionTest, ErrorsAndSilenceEndAsTheirOwnStatus) {
    FakeBrowser browser(EchoScript);
    auto connection = browser.Connect();
    connection->Start({}, {});

    const auto failed = connection->Call("Fail", {}, {}, 10s);
    EXPECT_EQ(failed.status, CdpReply::Status::kError);
    EXPECT_EQ(failed.error, "No such thing");
    // An error answer has no result, and Result() then gives a JSON null.
    EXPECT_TRUE(failed.Result().IsNull());

    // EchoScript has no branch for "Ignore", so only the 200 ms limit can end this call. The limit
    // ends the call alone and leaves the connection open.
    const auto silent = connection->Call("Ignore", {}, {}, 200ms);
    EXPECT_EQ(silent.status, CdpReply::Status::kTimeout);
    EXPECT_FALSE(connection->Closed());
}

TEST(CdpConnectionTest, AnAnswerWithALoneSurrogateIsStillRead) {
    FakeBrowser browser(EchoScript);
    auto connection = browser.Connect();
    connection->Start({}, {});
    const auto reply = connection->Call("Surrogate", {}, {}, 10s);
    ASSERT_TRUE(reply.Ok());
    // EF BF BD is U+FFFD in UTF-8, the replacement character that takes the place of the lone
    // half.
    EXPECT_EQ(std::string(reply.Result()["text"].GetString()), "cut \xEF\xBF\xBD emoji");
}

TEST(CdpConnectionTest, AClosedPipeReleasesEveryWaitingCallAtOnce) {
    FakeBrowser browser(EchoScript);
    auto connection = browser.Connect();
    std::promise<void> closed;
    std::atomic<int> closedCount{0};
    connection->Start({}, [&] {
        // Setting a promise twice throws, so only the first notice sets it; a repeated one shows
        // in the count at the end instead.
        if (++closedCount == 1) {
            closed.set_value();
        }
    });
    std::promise<CdpReply::Status> asyncStatus;
    ASSERT_TRUE(connection->Send(
        "Ignore", {}, {}, [&](const CdpReply& reply) { asyncStatus.set_value(reply.status); }));
    auto waiting = std::async(std::launch::async,
                              [&] { return connection->Call("Ignore", {}, {}, 120s).status; });
    // Still waiting after 200 ms, so it is the closing pipe that ends the call and not an early
    // failure.
    ASSERT_EQ(waiting.wait_for(200ms), std::future_status::timeout);

    browser.Vanish();
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);  // far below its 120 s
    EXPECT_EQ(waiting.get(), CdpReply::Status::kClosed);
    EXPECT_EQ(asyncStatus.get_future().get(), CdpReply::Status::kClosed);
    closed.get_future().wait();
    EXPECT_TRUE(connection->Closed());

    // On a closed connection Call reports kClosed and Send returns false, and neither triggers a
    // second close notice.
    EXPECT_EQ(connection->Call("Echo", Value(1), {}, 120s).status, CdpReply::Status::kClosed);
    EXPECT_FALSE(connection->Send("Echo", Value(1), {}));
    EXPECT_EQ(closedCount.load(), 1);
}

TEST(CdpConnectionTest, AStopRequestEndsTheCallOfAWorker) {
    FakeBrowser browser(EchoScript);
    auto connection = browser.Connect();
    connection->Start({}, {});
    auto stop = std::make_shared<util::StopState>();
    auto worker = std::async(std::launch::async, [&] {
        // The stop state is bound inside the worker because it belongs to the thread; the test
        // thread's own call below is not affected.
        util::BindThreadStopState(stop);
        try {
            connection->Call("Ignore", {}, {}, 120s);
        } catch (const util::WorkerStopped&) {
            return true;
        }
        // Reached only if Call returns normally, which would mean that the stop did not surface as
        // an exception.
        return false;
    });
    ASSERT_EQ(worker.wait_for(200ms), std::future_status::timeout);
    stop->RequestStop();
    ASSERT_EQ(worker.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    // The connection still works for everyone else.
    EXPECT_EQ(connection->Call("Echo", Value(5), {}, 10s).Result()["echoed"].GetInt(), 5);
}

}  // namespace
}  // namespace corvane::browser::detail
