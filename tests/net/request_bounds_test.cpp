// Every in-memory request has bounds: an answer that grows past its size limit fails
// instead of filling the memory, a server that accepts and never answers is left after
// the no-progress limit, and a failure after a redirect says what curl says.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "net/com_http_request.h"
#include "net/http_request.h"
#include "net/inet_http_request.h"
#include "tests/support/local_http_server.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/raw_http_server.h"

namespace corvane::net {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLimit = 1 << 20;

// One call of a mechanism, reduced to what the cases compare.
struct Answer {
    std::string body;
    std::string reason;  // the failure as the mechanism reports it
};

struct Mechanism {
    const char* name;
    std::function<Answer(const std::string& url)> call;
};

const std::vector<Mechanism>& Mechanisms() {
    static const std::vector<Mechanism> mechanisms = {
        {"HttpRequest",
         [](const std::string& url) {
             HttpRequestArgs args;
             args.url = url;
             args.maxBodyBytes = kLimit;
             args.timeoutSeconds = 1;
             HttpRequest(args);
             return Answer{args.responseBytes, args.statusText};
         }},
        {"ComHttpRequest",
         [](const std::string& url) {
             ComHttpRequestArgs args;
             args.url = url;
             args.maxBodyBytes = kLimit;
             args.timeoutSeconds = 1;
             std::string body = ComHttpRequest(args);
             return Answer{std::move(body), args.failureReason};
         }},
        {"InetHttpRequest",
         [](const std::string& url) {
             InetHttpRequestArgs args;
             args.url = url;
             args.maxBodyBytes = kLimit;
             args.timeoutSeconds = 1;
             std::string body = InetHttpRequest(args);
             return Answer{std::move(body), args.failureReason};
         }},
    };
    return mechanisms;
}

TEST(RequestBounds, AnAnswerLargerThanTheLimitFailsAndIsNotReadOn) {
    std::atomic<std::size_t> streamed{0};
    test_support::LocalHttpServer server;
    server.Routes().Get("/endless",
                        [&streamed](const httplib::Request&, httplib::Response& response) {
                            response.set_chunked_content_provider(
                                "image/jpeg", [&streamed](std::size_t, httplib::DataSink& sink) {
                                    const std::string chunk(64 * 1024, 'x');
                                    // Ends only when the client goes away (or after far more than
                                    // any limit).
                                    if (streamed.load() > (std::size_t{1} << 30) ||
                                        !sink.write(chunk.data(), chunk.size())) {
                                        return false;
                                    }
                                    streamed += chunk.size();
                                    return true;
                                });
                        });
    server.Routes().Get("/announced", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(kLimit + 1, 'x'), "image/jpeg");
    });
    server.Routes().Get("/fits", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(kLimit, 'x'), "image/jpeg");
    });
    ASSERT_TRUE(server.Start());

    for (const Mechanism& mechanism : Mechanisms()) {
        SCOPED_TRACE(mechanism.name);
        streamed = 0;
        const Answer endless = mechanism.call(server.BaseUrl() + "/endless");
        EXPECT_TRUE(endless.body.empty());
        EXPECT_FALSE(endless.reason.empty());
        // What the socket buffers held beyond the limit, no more.
        EXPECT_LT(streamed.load(), 64 * kLimit);
        const Answer announced = mechanism.call(server.BaseUrl() + "/announced");
        EXPECT_TRUE(announced.body.empty());
        EXPECT_FALSE(announced.reason.empty());
        EXPECT_EQ(mechanism.call(server.BaseUrl() + "/fits").body.size(), kLimit);
    }
}

TEST(RequestBounds, AServerThatAcceptsAndNeverAnswersIsLeftAfterTheNoProgressLimit) {
    int port = -1;
    // The system completes connections into the backlog; nobody ever reads or answers.
    const int listener = test_support::ListenOnLoopback(16, port);
    ASSERT_GE(listener, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/cover.jpg";
    for (const Mechanism& mechanism : Mechanisms()) {
        SCOPED_TRACE(mechanism.name);
        auto call = std::async(std::launch::async, [&] { return mechanism.call(url); });
        const bool ended = call.wait_for(10s) == std::future_status::ready;
        EXPECT_TRUE(ended);
        if (ended) {
            const Answer answer = call.get();
            EXPECT_TRUE(answer.body.empty());
            EXPECT_FALSE(answer.reason.empty());
        }
    }
    ::close(listener);  // also frees a call that did not end, so the test can finish
}

TEST(RequestBounds, AFailureAfterARedirectSaysWhy) {
    test_support::RawHttpServer server([](const test_support::RawRequest& request) {
        const std::string target = request.RequestLine().substr(4);
        const std::string location =
            target.starts_with("/loop") ? "/loop" : "ftp://127.0.0.1/video.mp4";
        return test_support::RawHttpServer::Response(302, "Found", "",
                                                     "Location: " + location + "\r\n");
    });
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* path;
        const char* words;  // the reason, in the words of the program's messages
    };
    for (const Case& c : {Case{"/loop", "重定向次数过多"}, Case{"/elsewhere", "不支持的协议"}}) {
        for (const Mechanism& mechanism : Mechanisms()) {
            SCOPED_TRACE(std::string(mechanism.name) + " " + c.path);
            const Answer answer = mechanism.call(server.BaseUrl() + c.path);
            EXPECT_TRUE(answer.body.empty());
            EXPECT_NE(answer.reason.find(c.words), std::string::npos) << answer.reason;
            if (std::string(mechanism.name) == "HttpRequest") {
                EXPECT_EQ(answer.reason.rfind("712 服务器未响应!（", 0), 0u) << answer.reason;
            }
        }
    }
}

}  // namespace
}  // namespace corvane::net
