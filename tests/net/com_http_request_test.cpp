/*
 * Sends requests through ComHttpRequest to loopback servers and checks both ends: the request the
 * server recorded and the values the call wrote back into its argument struct. ComHttpRequestArgs
 * carries input and output together, so separate calls get separate structs. A handler given to
 * RawHttpServer decides the answer; the server must be started before its address is used. Return
 * value, statusCode, returnedHeaders and the cookie fields together tell success, a server's error
 * answer and a failed transfer apart.
 */
#include "net/com_http_request.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/net_test_support.h"
#include "tests/support/raw_http_server.h"

namespace corvane::net {
namespace {

using test_support::RawHttpServer;
using test_support::RawRequest;
using testing::kUserAgent;
using testing::Lines;
using testing::LinesAfterHost;

std::string Ok(const RawRequest&) {
    return RawHttpServer::Response(200, "OK", "body");
}

// Caller lines go out ahead of the defaults, and a default is left out when the caller already
// named that header. With "User-Agent: X" the built-in agent line is missing, not sent second.
TEST(ComHttpRequest, SendsCallerLinesOneByOneThenItsDefaults) {
    RawHttpServer server(Ok);
    ASSERT_TRUE(server.Start());
    const std::string url = server.BaseUrl() + "/video/info?id=1";
    struct Case {
        const char* name;
        int method;
        std::string extraHeaders;
        std::optional<std::string> cookies;
        Lines expected;
    };
    // Row order is wire order: cookie line, caller lines, then the defaults, with the request's
    // own address as Referer. The input "user-agent:  Y " arrives as "User-Agent: Y", so the name
    // is capitalised and the blanks around the value go. In the cookie rows nullopt sends no line,
    // while a present but empty string sends a bare "Cookie:".
    const std::vector<Case> cases = {
        {"defaults",
         0,
         "",
         std::nullopt,
         {"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent}},
        {"given agent, no second one",
         0,
         "User-Agent: X",
         std::nullopt,
         {"User-Agent: X", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn"}},
        {"post adds the form type",
         1,
         "user-agent:  Y ",
         std::nullopt,
         {"User-Agent: Y", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
          "Content-Type: application/x-www-form-urlencoded"}},
        {"keep-alive skipped, close sent",
         0,
         "Connection: keep-alive\r\nConnection: close",
         std::nullopt,
         {"Connection: close", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
          kUserAgent}},
        {"cookie given",
         0,
         "X: 1",
         "a=1; b=2",
         {"Cookie: a=1; b=2", "X: 1", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
          kUserAgent}},
        {"cookie given empty",
         0,
         "X: 1",
         "",
         {"Cookie:", "X: 1", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
          kUserAgent}},
    };
    for (const Case& c : cases) {
        // The cases share one server, so each is judged by the growth of the request list. The
        // ASSERT on that count must come before back(), which would otherwise read an earlier
        // case's request or an empty list.
        const size_t before = server.Requests().size();
        ComHttpRequestArgs args;
        args.url = url;
        args.method = c.method;
        args.extraHeaders = c.extraHeaders;
        args.cookies = c.cookies;
        EXPECT_EQ(ComHttpRequest(args), "body") << c.name;
        ASSERT_EQ(server.Requests().size(), before + 1) << c.name;
        EXPECT_EQ(LinesAfterHost(server.Requests().back()), c.expected) << c.name;
    }
}

// The "Cookie:" prefix is cut from the given text and the rest is stored back with its leading
// blank, " a=1", yet the wire carries a single well-formed line. With merging off, cookies keeps
// the caller's pairs and returnedCookies holds just what the server set.
TEST(ComHttpRequest, CookieLinePrefixIsRemovedAndWrittenBack) {
    RawHttpServer server([](const RawRequest&) {
        return RawHttpServer::Response(200, "OK", "b", "Set-Cookie: s=2; path=/\r\n");
    });
    ASSERT_TRUE(server.Start());
    ComHttpRequestArgs args;
    args.url = server.BaseUrl();
    args.cookies = "Cookie: a=1";
    args.mergeCookies = false;
    ComHttpRequest(args);
    EXPECT_EQ(args.cookies, " a=1");
    EXPECT_EQ(args.returnedCookies, "s=2");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].HeaderLinesNamed("Cookie"), Lines{"Cookie: a=1"});

    // Merging is on by default: the server's s=2 replaces s=1, t=3 survives, and both fields
    // receive the merged list.
    ComHttpRequestArgs merged;
    merged.url = server.BaseUrl();
    merged.cookies = "s=1; t=3";
    ComHttpRequest(merged);
    EXPECT_EQ(merged.cookies, "s=2; t=3");
    EXPECT_EQ(merged.returnedCookies, "s=2; t=3");

    // Without given cookies there is no merge.
    ComHttpRequestArgs none;
    none.url = server.BaseUrl();
    ComHttpRequest(none);
    EXPECT_FALSE(none.cookies.has_value());
    EXPECT_EQ(none.returnedCookies, "s=2");
}

TEST(ComHttpRequest, ReturnsBodyBytesStatusAndHeaderLinesWithoutStatusLine) {
    // Eleven ASCII bytes plus one character of three UTF-8 bytes make 14, the Content-Length
    // expected below; the body must come back byte for byte.
    const std::string json = "{\"data\":\"\xE4\xB8\xAD\"}";
    RawHttpServer server([&](const RawRequest&) {
        return RawHttpServer::Response(500, "Internal Server Error", json, "X-A: 1\r\n");
    });
    ASSERT_TRUE(server.Start());
    ComHttpRequestArgs args;
    args.url = server.BaseUrl() + "/api";
    // An error status such as 500 is still an answer, so the body is returned and the code is
    // reported in statusCode.
    EXPECT_EQ(ComHttpRequest(args), json);
    EXPECT_EQ(args.statusCode, 500);
    EXPECT_EQ(args.returnedHeaders, "X-A: 1\r\nContent-Length: 14\r\n\r\n");
}

TEST(ComHttpRequest, UnreachableHostGivesNothing) {
    ComHttpRequestArgs args;
    args.url = "http://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort()) + "/";
    // Old values are planted here to prove that a failed call clears the output fields instead of
    // leaving a previous answer in them.
    args.returnedHeaders = "stale";
    args.statusCode = 7;
    EXPECT_EQ(ComHttpRequest(args), "");
    EXPECT_EQ(args.statusCode, 0);
    EXPECT_EQ(args.returnedHeaders, "");
}

TEST(ComHttpRequest, RedirectsFollowedUnlessSwitchedOff) {
    RawHttpServer server([](const RawRequest& request) {
        // The blank after the path ends the match, so the follow-up "GET /new" falls through to
        // the 200 answer.
        if (request.RequestLine().starts_with("GET /old ")) {
            return RawHttpServer::Response(301, "Moved Permanently", "", "Location: /new\r\n");
        }
        return RawHttpServer::Response(200, "OK", "new");
    });
    ASSERT_TRUE(server.Start());
    ComHttpRequestArgs follow;
    follow.url = server.BaseUrl() + "/old";
    EXPECT_EQ(ComHttpRequest(follow), "new");
    EXPECT_EQ(follow.statusCode, 200);
    ComHttpRequestArgs stay;
    stay.url = server.BaseUrl() + "/old";
    stay.noRedirect = true;
    // With redirects off the 301 itself is the result: its empty body is returned and its code
    // stays visible.
    EXPECT_EQ(ComHttpRequest(stay), "");
    EXPECT_EQ(stay.statusCode, 301);
}

TEST(ComHttpRequest, ProxyCredentialsGoToTheProxyOnlyInModeOne) {
    RawHttpServer proxy(Ok);
    ASSERT_TRUE(proxy.Start());
    // One proxy serves both rounds, hence the count taken before each call. Mode 1 sends the proxy
    // credentials with the first request; mode 0 leaves the Proxy-Authorization line out.
    for (const int mode : {1, 0}) {
        const size_t before = proxy.Requests().size();
        ComHttpRequestArgs args;
        args.url = "http://127.0.0.1:9/through";
        args.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
        args.proxyUser = "user";
        args.proxyPassword = "pass";
        args.proxyAuthMode = mode;
        EXPECT_EQ(ComHttpRequest(args), "body");
        ASSERT_EQ(proxy.Requests().size(), before + 1);
        const RawRequest request = proxy.Requests().back();
        // A plain http request through a proxy names the full address in its request line. Nothing
        // has to listen on port 9, because the proxy answers by itself.
        EXPECT_EQ(request.RequestLine(), "GET http://127.0.0.1:9/through HTTP/1.1");
        EXPECT_EQ(request.HeaderLinesNamed("Proxy-Authorization"),
                  mode == 1 ? Lines{"Proxy-Authorization: Basic dXNlcjpwYXNz"} : Lines{})
            << mode;
        // Mode 0 answers a server's challenge only; nothing goes out unasked.
        EXPECT_TRUE(request.HeaderLinesNamed("Authorization").empty()) << mode;
    }
}

TEST(ComHttpRequest, TimeoutsFollowTheirDefaults) {
    // The handler needs the server that is still being constructed, so it captures this pointer by
    // reference. The pointer is set before Start(), so no request can reach the handler while it
    // is null.
    RawHttpServer* self = nullptr;
    RawHttpServer slow([&self](const RawRequest&) {
        self->WaitOrShutdown(std::chrono::seconds(20));
        return RawHttpServer::Response(200, "OK", "late");
    });
    self = &slow;
    ASSERT_TRUE(slow.Start());
    ComHttpRequestArgs args;
    args.url = slow.BaseUrl() + "/";
    // The limit is far below the handler's wait of 20 seconds, so the call gives up first and
    // reports an empty body with status 0, as for an unreachable host.
    args.timeoutSeconds = 1;
    EXPECT_EQ(ComHttpRequest(args), "");
    EXPECT_EQ(args.statusCode, 0);
}

}  // namespace
}  // namespace corvane::net
