/*
 * Sends requests through InetHttpRequest to loopback servers and checks both ends of the exchange:
 * the raw request as the server received it, and what the caller gets back. The call returns the
 * body and writes received headers and cookies into the same argument struct, so the tests fill
 * that struct, make the call and then read it again. An HTTP error status still yields its body,
 * while a refused connection or a cut-off answer shows up as an empty string. Servers are started
 * before a URL is built from them.
 */
#include "net/inet_http_request.h"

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

std::string Picture(const RawRequest&) {
    return RawHttpServer::Response(200, "OK", std::string(1500, '\xAB'),
                                   "Content-Type: image/jpeg\r\n");
}

TEST(InetHttpRequest, DefaultGetCarriesAgentAcceptRefererAndLanguage) {
    RawHttpServer server(Picture);
    ASSERT_TRUE(server.Start());
    InetHttpRequestArgs args;
    args.url = server.BaseUrl() + "/Covers/A.jpg?x=Y";
    EXPECT_EQ(InetHttpRequest(args), std::string(1500, '\xAB'));
    ASSERT_EQ(server.Requests().size(), 1u);
    const RawRequest request = server.Requests()[0];
    EXPECT_EQ(request.RequestLine(), "GET /Covers/A.jpg?x=Y HTTP/1.1");
    // The whole list is compared, so an added, missing or reordered header fails the test. Referer
    // is expected to repeat the requested address itself.
    EXPECT_EQ(request.HeaderLines(),
              (Lines{"Host: 127.0.0.1:" + std::to_string(server.Port()), kUserAgent, "Accept: */*",
                     "Referer: " + args.url, "Accept-Language: zh-cn"}));
    EXPECT_TRUE(
        args.returnedHeaders.starts_with("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"));
}

TEST(InetHttpRequest, AddressWithoutSchemeLowerCasesTheHostAndKeepsThePath) {
    RawHttpServer server(Picture);
    ASSERT_TRUE(server.Start());
    InetHttpRequestArgs args;
    // Host in upper case and path in mixed case: lower-casing the whole address would spoil the
    // request line, and leaving it alone would spoil the Host line.
    args.url = "LOCALHOST:" + std::to_string(server.Port()) + "/Mixed/Case.JPG";
    EXPECT_EQ(InetHttpRequest(args).size(), 1500u);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].RequestLine(), "GET /Mixed/Case.JPG HTTP/1.1");
    EXPECT_EQ(server.Requests()[0].HeaderLinesNamed("Host"),
              Lines{"Host: localhost:" + std::to_string(server.Port())});
}

TEST(InetHttpRequest, HeaderCompletionUserAgentAndBodies) {
    RawHttpServer server(Picture);
    ASSERT_TRUE(server.Start());
    const std::string url = server.BaseUrl() + "/p";
    struct Case {
        const char* name;
        int method;
        std::string extraHeaders;
        bool completeHeaders;
        // Unset and empty both lead to no Cookie line. A value is accepted with or without its
        // leading "Cookie: " and gives the same line either way.
        std::optional<std::string> cookies;
        std::string bodyText;
        Lines expected;  // after Host, without Content-Length
        std::string body;
    };
    // With completion off, the agent line still goes ahead of the caller's lines, but Accept,
    // Referer and Accept-Language are left out. An agent line from the caller replaces the default
    // one and has its name rewritten from user-agent to User-Agent.
    const std::vector<Case> cases = {
        {"agent line normalised and used",
         0,
         "user-agent: X",
         true,
         std::nullopt,
         "",
         {"User-Agent: X", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn"},
         ""},
        {"no completion", 0, "X-A: 1", false, std::nullopt, "", {kUserAgent, "X-A: 1"}, ""},
        {"get sends no body",
         0,
         "",
         true,
         std::nullopt,
         "ignored",
         {kUserAgent, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn"},
         ""},
        {"post sends body and form type",
         1,
         "",
         true,
         std::nullopt,
         "a=1",
         {kUserAgent, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
          "Content-Type: application/x-www-form-urlencoded"},
         "a=1"},
        {"cookie pairs", 0, "X: 1", false, "a=1", "", {kUserAgent, "X: 1", "Cookie: a=1"}, ""},
        {"cookie line",
         0,
         "X: 1",
         false,
         "Cookie: a=1",
         "",
         {kUserAgent, "X: 1", "Cookie: a=1"},
         ""},
        {"empty cookie sends none", 0, "X: 1", false, "", "", {kUserAgent, "X: 1"}, ""},
    };
    for (const Case& c : cases) {
        // One server takes the requests of all cases, so its record keeps growing. Expecting
        // exactly one more also catches a call that sends its request twice.
        const size_t before = server.Requests().size();
        InetHttpRequestArgs args;
        args.url = url;
        args.method = c.method;
        args.extraHeaders = c.extraHeaders;
        args.completeHeaders = c.completeHeaders;
        args.cookies = c.cookies;
        args.bodyText = c.bodyText;
        InetHttpRequest(args);
        ASSERT_EQ(server.Requests().size(), before + 1) << c.name;
        const Lines lines = LinesAfterHost(server.Requests().back());
        EXPECT_EQ(lines, c.expected) << c.name;
        EXPECT_EQ(server.Requests().back().body, c.body) << c.name;
    }
}

TEST(InetHttpRequest, CookiesAreCollectedFreshAndMergedWhenGiven) {
    RawHttpServer server([](const RawRequest&) {
        return RawHttpServer::Response(404, "Not Found", "err", "Set-Cookie: k=v; HttpOnly\r\n");
    });
    ASSERT_TRUE(server.Start());
    InetHttpRequestArgs plain;
    plain.url = server.BaseUrl();
    // Filled beforehand to show that the call replaces old content instead of adding to it.
    plain.returnedCookies = "stale=1";
    // The status is not looked at: an error page is a body like any other.
    EXPECT_EQ(InetHttpRequest(plain), "err");
    EXPECT_EQ(plain.returnedCookies, "k=v");

    InetHttpRequestArgs merged;
    merged.url = server.BaseUrl();
    // The server's k=v overwrites k=old in its place and z=1 survives, so both fields end as "k=v;
    // z=1".
    merged.cookies = "k=old; z=1";
    InetHttpRequest(merged);
    EXPECT_EQ(merged.cookies, "k=v; z=1");
    EXPECT_EQ(merged.returnedCookies, "k=v; z=1");
}

TEST(InetHttpRequest, AHeadOf5000BytesOrMoreReadsAsBlanks) {
    // 4800 bytes of padding leave the head below the limit; 5000 reach it with the padding alone.
    for (const size_t padding : {4800u, 5000u}) {
        RawHttpServer server([padding](const RawRequest&) {
            return RawHttpServer::Response(
                200, "OK", "b", "Set-Cookie: a=1\r\nX-Pad: " + std::string(padding, 'p') + "\r\n");
        });
        ASSERT_TRUE(server.Start());
        InetHttpRequestArgs args;
        args.url = server.BaseUrl();
        EXPECT_EQ(InetHttpRequest(args), "b");
        if (padding < 4900) {
            EXPECT_TRUE(args.returnedHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
            EXPECT_EQ(args.returnedCookies, "a=1");
        } else {
            // The blanks replace the head completely, so its Set-Cookie line is lost as well,
            // while the body still arrives.
            EXPECT_EQ(args.returnedHeaders, std::string(5000, ' '));
            EXPECT_EQ(args.returnedCookies, "");
        }
    }
}

TEST(InetHttpRequest, FailuresGiveEmptyBytes) {
    // Announces 5000 bytes, sends the 7 of "partial" and closes. The piece that did arrive must
    // not be returned as if it were the body.
    RawHttpServer truncating([](const RawRequest&) {
        return std::string(
            "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\npartial");
    });
    ASSERT_TRUE(truncating.Start());
    for (const std::string& url :
         {"http://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort()) + "/a.jpg",
          truncating.BaseUrl() + "/a.jpg"}) {
        InetHttpRequestArgs args;
        args.url = url;
        EXPECT_EQ(InetHttpRequest(args), "") << url;
    }
}

}  // namespace
}  // namespace corvane::net
