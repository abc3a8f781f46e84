#include "browser/detail/pipe_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "browser/detail/cdp_connection.h"
#include "tests/support/eventually.h"
#include "util/stop_state.h"

namespace corvane::browser::detail {
namespace {

using namespace std::chrono_literals;

// More than the browser's pipe holds: it fills once the browser stops reading.
const std::string kLargeMessage(4 * 1024 * 1024, 'x');

// The browser's side of both pipes, held open; it reads nothing unless told to.
struct HungBrowser {
    platform::PipePair commands;  // the kit writes, this reads (or not)
    platform::PipePair replies;   // this could write, the kit reads

    HungBrowser() {
        EXPECT_TRUE(platform::MakePipe(commands));
        EXPECT_TRUE(platform::MakePipe(replies));
    }

    // True once the kit's messages fill the pipe, so that its writer waits.
    bool Full() const {
        int queued = 0;
        ::ioctl(commands.read.Get(), FIONREAD, &queued);
        return queued >= ::fcntl(commands.read.Get(), F_GETPIPE_SZ);
    }

    // Reads everything written so far, as a browser that caught up would.
    std::string Drain() {
        std::string got;
        ::fcntl(commands.read.Get(), F_SETFL, O_NONBLOCK);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(commands.read.Get(), buffer, sizeof buffer);
            if (n <= 0) {
                return got;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

// Runs `write` on a thread of its own as a worker with a stop state.
struct WorkerWrite {
    std::shared_ptr<util::StopState> stop = std::make_shared<util::StopState>();
    std::future<bool> result;

    explicit WorkerWrite(std::function<bool()> write) {
        result = std::async(std::launch::async, [state = stop, write = std::move(write)] {
            util::BindThreadStopState(state);
            const bool written = write();
            util::BindThreadStopState(nullptr);
            return written;
        });
    }
};

TEST(PipeTransport, ABrowserThatStopsReadingIsGivenUpWithinTheBound) {
    HungBrowser browser;
    PipeTransport transport(std::move(browser.commands.write), std::move(browser.replies.read),
                            300ms);
    auto reader = std::async(std::launch::async, [&] { transport.ReadLoop([](std::string&&) {}); });

    // One caller fills the pipe and waits on the browser; another waits behind it.
    auto first = std::async(std::launch::async, [&] { return transport.Write(kLargeMessage); });
    ASSERT_TRUE(test_support::Eventually([&] { return browser.Full(); }));
    auto second = std::async(std::launch::async, [&] { return transport.Write("{\"id\":2}"); });
    EXPECT_FALSE(first.get());
    EXPECT_FALSE(second.get());
    // Lost as a browser whose pipe broke: the reader ends, and later writes fail at once,
    // even to a browser that reads again.
    reader.get();
    browser.Drain();
    EXPECT_FALSE(transport.Write("{\"id\":3}"));
    EXPECT_EQ(browser.Drain(), "");
}

TEST(PipeTransport, AStopRequestEndsTheWaitForTheBrowser) {
    HungBrowser browser;
    PipeTransport transport(std::move(browser.commands.write), std::move(browser.replies.read), 1h);
    auto reader = std::async(std::launch::async, [&] { transport.ReadLoop([](std::string&&) {}); });

    WorkerWrite writer([&] { return transport.Write(kLargeMessage); });
    ASSERT_TRUE(test_support::Eventually([&] { return browser.Full(); }));
    // Another caller waits for the writer; its own stop ends its wait as well.
    WorkerWrite waiting([&] { return transport.Write("{\"id\":2}"); });
    EXPECT_EQ(waiting.result.wait_for(200ms), std::future_status::timeout);
    waiting.stop->RequestStop();
    EXPECT_FALSE(waiting.result.get());
    writer.stop->RequestStop();
    EXPECT_FALSE(writer.result.get());
    // Cut off in the middle of a message, the stream cannot go on: the browser is lost.
    reader.get();
    EXPECT_FALSE(transport.Write("{\"id\":3}"));
}

TEST(PipeTransport, AStopBeforeAnyByteWentOutKeepsTheBrowser) {
    HungBrowser browser;
    const int toBrowser = browser.commands.write.Get();
    PipeTransport transport(std::move(browser.commands.write), std::move(browser.replies.read), 1h);
    // Filled to the brim by earlier messages that the browser has not read yet.
    std::string earlier;
    while (::write(toBrowser, "y", 1) == 1) {
        earlier.push_back('y');
    }
    WorkerWrite writer([&] { return transport.Write("{\"id\":1}"); });
    EXPECT_EQ(writer.result.wait_for(200ms), std::future_status::timeout);
    writer.stop->RequestStop();
    EXPECT_FALSE(writer.result.get());
    // Nothing of it went out: once the browser reads again, the next message arrives whole.
    EXPECT_EQ(browser.Drain(), earlier);
    EXPECT_TRUE(transport.Write("{\"id\":2}"));
    EXPECT_EQ(browser.Drain(), std::string("{\"id\":2}") + '\0');
}

TEST(CdpConnectionOverAHungBrowser, ReportsTheBrowserGone) {
    HungBrowser browser;
    CdpConnection connection(std::move(browser.commands.write), std::move(browser.replies.read),
                             300ms);
    std::promise<void> closed;
    connection.Start([](const CdpEvent&) {}, [&] { closed.set_value(); });
    const CdpReply reply = connection.Call(
        "Runtime.evaluate",
        [](JsonWriter& w) {
            w.Key("expression");
            w.String(kLargeMessage.c_str());
        },
        {}, 1h);
    EXPECT_EQ(reply.status, CdpReply::Status::kClosed);
    closed.get_future().get();
    EXPECT_TRUE(connection.Closed());
    EXPECT_FALSE(connection.Send("Page.enable", {}, {}));
}

}  // namespace
}  // namespace corvane::browser::detail
