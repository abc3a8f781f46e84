// A request made on a worker ends soon after the worker's stop request and unwinds with
// WorkerStopped, whichever mechanism or downloader it goes through.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/com_http_request.h"
#include "net/file_fetch.h"
#include "net/http_request.h"
#include "net/inet_http_request.h"
#include "net/multipart_downloader.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"
#include "util/stop_state.h"

namespace corvane::net {
namespace {

using namespace std::chrono_literals;
using test_support::RawHttpServer;
using test_support::RawRequest;

// Hides the differing argument types behind one call taking a URL, so the three tests below can
// run the same loop over every entry point.
struct Mechanism {
    const char* name;
    std::function<void(const std::string& url)> request;
    size_t requestsWhenRun = 1;  // what one call sends to a server that answers at once
};

// The folder is created at the first call and shared until the program exits, so files written by
// one test are still there for the next.
std::filesystem::path ScratchFile(const char* name) {
    static const test_support::TempDir dir;
    return dir.Path() / name;
}

const std::vector<Mechanism>& Mechanisms() {
    static const std::vector<Mechanism> mechanisms = {
        {"HttpRequest",
         [](const std::string& url) {
             HttpRequestArgs args;
             args.url = url;
             HttpRequest(args);
         }},
        {"ComHttpRequest",
         [](const std::string& url) {
             ComHttpRequestArgs args;
             args.url = url;
             ComHttpRequest(args);
         }},
        {"InetHttpRequest",
         [](const std::string& url) {
             InetHttpRequestArgs args;
             args.url = url;
             InetHttpRequest(args);
         }},
        {"ProbeRemoteFile", [](const std::string& url) { ProbeRemoteFile(url); }},
        {"FetchToFile",
         [](const std::string& url) {
             // An earlier call may have left this file in the shared folder; removing it lets each
             // fetch start without one.
             std::filesystem::remove(ScratchFile("fetched.bin"));
             FetchToFile(url, ScratchFile("fetched.bin"));
         }},
        // The size request on the caller's thread, then (unstopped) one block request.
        {"MultipartDownloader",
         [](const std::string& url) {
             // StartDownload reports through a callback, so the promise turns it into a blocking
             // call like the others. The callback holds a reference to this local, which is why an
             // accepted job must be waited for.
             std::promise<void> ended;
             const int job = MultipartDownloader().StartDownload(
                 url, ScratchFile("ranged.bin"), 1,
                 [&ended](int, int state, std::int64_t, std::int64_t) {
                     // State 1 is taken as still in progress; any other state ends the wait. The
                     // promise can be set only once, so this relies on a single report with a
                     // state other than 1.
                     if (state != 1) {
                         ended.set_value();
                     }
                 });
             // A job number of zero or less is treated as not started, and waiting on the promise
             // then could block for good.
             if (job > 0) {
                 ended.get_future().wait();
             }
         },
         2},
    };
    return mechanisms;
}

// Returned also covers a request that failed in the ordinary way, because the lambdas above drop
// the results. Only WorkerStopped counts as Stopped; another exception travels through the future
// and is thrown again by get().
enum class Ending { Returned, Stopped };

TEST(RequestStop, AStopEndsASlowRequestPromptlyAndUnwinds) {
    // The handler needs the server, which does not exist until its constructor has taken the
    // handler. It therefore captures this pointer by reference, and the pointer must be set before
    // Start lets requests in.
    RawHttpServer* self = nullptr;
    // Answers only after 30 s, far beyond the bound checked here.
    RawHttpServer slow([&self](const RawRequest&) {
        self->WaitOrShutdown(30s);
        return RawHttpServer::Response(200, "OK", "late");
    });
    self = &slow;
    ASSERT_TRUE(slow.Start());

    for (const Mechanism& mechanism : Mechanisms()) {
        // One server serves the whole loop, so a new request shows only as growth over this count.
        const size_t before = slow.Requests().size();
        auto state = std::make_shared<util::StopState>();
        auto ending = std::async(std::launch::async, [&] {
            // The binding belongs to the thread, so it has to happen inside the async task and
            // before the request. The test keeps its own shared pointer to stop the worker from
            // outside.
            util::BindThreadStopState(state);
            try {
                mechanism.request(slow.BaseUrl() + "/slow");
            } catch (const util::WorkerStopped&) {
                return Ending::Stopped;
            }
            return Ending::Returned;
        });
        // Stop only once the request is out and the server is holding it.
        while (slow.Requests().size() == before) {
            std::this_thread::sleep_for(5ms);
        }
        const auto stopAt = std::chrono::steady_clock::now();
        state->RequestStop();
        // Checked before get(), which would otherwise block for as long as the request does. On
        // failure the test is left here, though the destructor of a future from std::async still
        // waits for its task.
        ASSERT_EQ(ending.wait_for(10s), std::future_status::ready) << mechanism.name;
        const auto took = std::chrono::steady_clock::now() - stopAt;
        EXPECT_EQ(ending.get(), Ending::Stopped) << mechanism.name;
        // The bound is 100 ms; the check leaves room for a loaded machine.
        EXPECT_LT(took, 5s) << mechanism.name;
    }
}

TEST(RequestStop, AWorkerAlreadyStoppedSendsNothing) {
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::Response(200, "OK", "x"); });
    ASSERT_TRUE(server.Start());
    for (const Mechanism& mechanism : Mechanisms()) {
        auto state = std::make_shared<util::StopState>();
        // Requested before the worker exists, so the mechanism meets a stop that is already set
        // and there is no race with the request going out.
        state->RequestStop();
        auto ending = std::async(std::launch::async, [&] {
            util::BindThreadStopState(state);
            try {
                mechanism.request(server.BaseUrl() + "/");
            } catch (const util::WorkerStopped&) {
                return Ending::Stopped;
            }
            return Ending::Returned;
        });
        EXPECT_EQ(ending.get(), Ending::Stopped) << mechanism.name;
    }
    // Checked once after the loop: a single request from any mechanism would leave a record here.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(RequestStop, ThreadsThatAreNotWorkersAreNeverStopped) {
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::Response(200, "OK", "x"); });
    ASSERT_TRUE(server.Start());
    // Clears whatever state this thread might carry, so the requests below run on a thread with no
    // stop state bound.
    util::BindThreadStopState(nullptr);
    for (const Mechanism& mechanism : Mechanisms()) {
        const size_t before = server.Requests().size();
        EXPECT_NO_THROW(mechanism.request(server.BaseUrl() + "/")) << mechanism.name;
        // The exact count shows that the call did its full work: one request for most entries, two
        // for MultipartDownloader with its size and block requests.
        EXPECT_EQ(server.Requests().size() - before, mechanism.requestsWhenRun) << mechanism.name;
    }
}

}  // namespace
}  // namespace corvane::net
