#include "net/http_request.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/tls_trust.h"
#include "tests/support/local_http_server.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/test_certificate_authority.h"

namespace corvane::net {
namespace {

using test_support::RawHttpServer;
using test_support::RawRequest;
using Lines = std::vector<std::string>;

// These constants are the header lines HttpRequest adds by itself. The tests compare whole lines
// in order, so a change to a default value must be made here as well. The form type is expected
// for POST only.
const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*";
const std::string kAcceptEncoding = "Accept-Encoding: gbk, GB2312";
const std::string kAcceptLanguage = "Accept-Language: zh-cn";
const std::string kFormType = "Content-Type: application/x-www-form-urlencoded";
const std::string kCacheControl = "Cache-Control: no-cache";

std::string Ok(const RawRequest&) {
    return RawHttpServer::Response(200, "OK", "fine");
}

// The header lines the server received after its Host line.
Lines LinesAfterHost(const RawRequest& request) {
    Lines lines = request.HeaderLines();
    EXPECT_FALSE(lines.empty());
    // Only the start of the Host line is checked, because the port belongs to the running server
    // and cannot stand in a fixed table. The line is then removed so that the expected lists begin
    // with the first line that varies by case.
    EXPECT_TRUE(lines.front().starts_with("Host: 127.0.0.1:")) << lines.front();
    lines.erase(lines.begin());
    return lines;
}

// An address without a path is requested as "/", and a struct with nothing but the address set
// gets the default lines, so completeHeaders is on unless the caller turns it off.
TEST(HttpRequest, AddressAloneGetsSlashAndTheDefaultLinesInOrder) {
    RawHttpServer server(Ok);
    ASSERT_TRUE(server.Start());
    HttpRequestArgs args;
    args.url = server.BaseUrl();
    EXPECT_EQ(HttpRequest(args), "fine");
    EXPECT_EQ(args.statusText, "200 OK");
    ASSERT_EQ(server.Requests().size(), 1u);
    const RawRequest request = server.Requests()[0];
    EXPECT_EQ(request.RequestLine(), "GET / HTTP/1.1");
    EXPECT_EQ(LinesAfterHost(request),
              (Lines{kUserAgent, kAccept, kAcceptEncoding, kAcceptLanguage, kCacheControl}));
}

// A default line is held back when the caller's headers already contain its name followed by a
// colon and a blank, in any case. "User-Agent:Foo" lacks the blank, so the default agent is sent
// as a second line.
TEST(HttpRequest, CallerLinesProbesKeepAliveAndCookieLines) {
    struct Case {
        const char* name;
        int method;
        std::string extraHeaders;
        std::string cookies;
        bool completeHeaders;
        Lines expected;  // after Host, without Content-Length
    };
    // Rows with completeHeaders off show the caller's lines alone. The cookies field turns into a
    // "Cookie: " line after them, unless it already starts with that name or the caller's headers
    // hold a cookie line, in which case "Cookie: b=2" wins over "a=1". "Connection: keep-alive" is
    // removed, but "Connection: close" is passed on.
    const std::vector<Case> cases = {
        {"probe ignores case, name normalised",
         1,
         "content-type: text/plain",
         "",
         true,
         {"Content-Type: text/plain", kUserAgent, kAccept, kAcceptEncoding, kAcceptLanguage,
          kCacheControl}},
        {"post gets the form type",
         1,
         "X-Sign: s",
         "",
         true,
         {"X-Sign: s", kUserAgent, kAccept, kAcceptEncoding, kAcceptLanguage, kFormType,
          kCacheControl}},
        {"no blank after colon misses the probe",
         0,
         "User-Agent:Foo",
         "",
         true,
         {"User-Agent:Foo", kUserAgent, kAccept, kAcceptEncoding, kAcceptLanguage, kCacheControl}},
        {"given lines satisfy their probes",
         0,
         "accept: */*\r\nUser-Agent: Me\r\nAccept-Encoding: identity\r\nAccept-Language: en\r\n"
         "Cache-Control: max-age=0",
         "",
         true,
         {"Accept: */*", "User-Agent: Me", "Accept-Encoding: identity", "Accept-Language: en",
          "Cache-Control: max-age=0"}},
        {"keep-alive removed", 0, "Connection: keep-alive\r\nX: 1", "", false, {"X: 1"}},
        {"close kept", 0, "Connection: close\r\nX: 1", "", false, {"Connection: close", "X: 1"}},
        {"cookie pairs become a line", 0, "X: 1", "a=1; b=2", false, {"X: 1", "Cookie: a=1; b=2"}},
        {"a whole cookie line goes unchanged",
         0,
         "X: 1",
         "Cookie: a=1",
         false,
         {"X: 1", "Cookie: a=1"}},
        {"a given cookie line wins", 0, "Cookie: b=2", "a=1", false, {"Cookie: b=2"}},
        {"lines without a colon dropped", 0, "X: 1\r\njunk", "", false, {"X: 1"}},
    };
    for (const Case& c : cases) {
        // A new server for each case means that its first recorded request is the one under test.
        RawHttpServer server(Ok);
        ASSERT_TRUE(server.Start());
        HttpRequestArgs args;
        args.url = server.BaseUrl() + "/p";
        args.method = c.method;
        args.extraHeaders = c.extraHeaders;
        args.cookies = c.cookies;
        args.completeHeaders = c.completeHeaders;
        HttpRequest(args);
        ASSERT_EQ(server.Requests().size(), 1u) << c.name;
        Lines lines = LinesAfterHost(server.Requests()[0]);
        // A request with a body also carries its length; removing that line lets the table list
        // just the lines the header rules decide.
        std::erase_if(lines,
                      [](const std::string& line) { return line.starts_with("Content-Length:"); });
        EXPECT_EQ(lines, c.expected) << c.name;
    }
}

TEST(HttpRequest, MethodsAndBodies) {
    struct Case {
        int method;
        std::string bodyText;
        std::string bodyBytes;
        std::string requestLine;
        std::string body;
    };
    // Codes 9 and -1 are not known methods and go out as GET. When both body fields are filled,
    // bodyBytes wins: "text" is never sent in that row. The explicit length 3 is needed because
    // the bytes begin with a zero, at which a plain literal would end.
    const std::vector<Case> cases = {
        {9, "", "", "GET /m HTTP/1.1", ""},
        {-1, "", "", "GET /m HTTP/1.1", ""},
        {1, "a=1&b=中文", "", "POST /m HTTP/1.1", "a=1&b=中文"},
        {1, "text", std::string("\x00\x01\xff", 3), "POST /m HTTP/1.1",
         std::string("\x00\x01\xff", 3)},
        {3, "put body", "", "PUT /m HTTP/1.1", "put body"},
        {5, "", "", "DELETE /m HTTP/1.1", ""},
        {4, "", "", "OPTIONS /m HTTP/1.1", ""},
    };
    for (const Case& c : cases) {
        RawHttpServer server(Ok);
        ASSERT_TRUE(server.Start());
        HttpRequestArgs args;
        args.url = server.BaseUrl() + "/m";
        args.method = c.method;
        args.bodyText = c.bodyText;
        args.bodyBytes = c.bodyBytes;
        HttpRequest(args);
        ASSERT_EQ(server.Requests().size(), 1u) << c.method;
        EXPECT_EQ(server.Requests()[0].RequestLine(), c.requestLine);
        EXPECT_EQ(server.Requests()[0].body, c.body) << c.method;
    }
}

// A 404 is an answer, not a failure: the page is returned and the status text comes from the
// server. returnedHeaders keeps the status line here, whereas ComHttpRequest drops it.
// Content-Length 13 is the byte count of "<h1>gone</h1>".
TEST(HttpRequest, ErrorStatusReturnsItsBodyAndStatusText) {
    RawHttpServer server([](const RawRequest&) {
        return RawHttpServer::Response(404, "Not Found", "<h1>gone</h1>", "X-Why: test\r\n");
    });
    ASSERT_TRUE(server.Start());
    HttpRequestArgs args;
    args.url = server.BaseUrl() + "/missing";
    EXPECT_EQ(HttpRequest(args), "<h1>gone</h1>");
    EXPECT_EQ(args.statusText, "404 Not Found");
    EXPECT_EQ(args.responseBytes, "<h1>gone</h1>");
    EXPECT_EQ(args.returnedHeaders,
              "HTTP/1.1 404 Not Found\r\nX-Why: test\r\nContent-Length: 13\r\n\r\n");
}

TEST(HttpRequest, CollectsAndMergesResponseCookies) {
    const std::string setCookies = "Set-Cookie: sid=xyz; Path=/\r\nSet-Cookie: theme=dark\r\n";
    struct Case {
        std::string setCookieLines;
        std::string cookies;
        bool mergeCookies;
        std::string cookiesAfter;
        std::string returnedCookies;
    };
    // Merging needs cookies from the caller. In the second row there are none, so cookies stays
    // empty while returnedCookies still lists what the server set. With merging off, the caller's
    // "sid=old" stays untouched. In the last row the server deletes the only cookie, which empties
    // both fields.
    const std::vector<Case> cases = {
        {setCookies, "sid=old; lang=zh", true, "sid=xyz; theme=dark; lang=zh",
         "sid=xyz; theme=dark; lang=zh"},
        {setCookies, "", true, "", "sid=xyz; theme=dark"},
        {setCookies, "sid=old", false, "sid=old", "sid=xyz; theme=dark"},
        {"Set-Cookie: sid=deleted\r\n", "sid=old", true, "", ""},
    };
    for (const Case& c : cases) {
        // The handler holds a reference to the current case; that is sound because the server is
        // destroyed at the end of each pass, before the loop moves on.
        RawHttpServer server([&c](const RawRequest&) {
            return RawHttpServer::Response(200, "OK", "x", c.setCookieLines);
        });
        ASSERT_TRUE(server.Start());
        HttpRequestArgs args;
        args.url = server.BaseUrl();
        args.cookies = c.cookies;
        args.mergeCookies = c.mergeCookies;
        HttpRequest(args);
        EXPECT_EQ(args.cookies, c.cookiesAfter) << c.cookies;
        EXPECT_EQ(args.returnedCookies, c.returnedCookies) << c.cookies;
    }
}

TEST(HttpRequest, RedirectsFollowedOrReported) {
    RawHttpServer server([](const RawRequest& request) {
        // Matching up to the blank after the path keeps the redirected request for /new from being
        // redirected again.
        if (request.RequestLine().starts_with("GET /old ")) {
            return RawHttpServer::Response(302, "Found", "moved", "Location: /new\r\n");
        }
        return RawHttpServer::Response(200, "OK", "arrived");
    });
    ASSERT_TRUE(server.Start());

    HttpRequestArgs follow;
    follow.url = server.BaseUrl() + "/old";
    EXPECT_EQ(HttpRequest(follow), "arrived");
    EXPECT_EQ(follow.statusText, "200 OK");
    // After a followed redirect the fields describe the final answer, so no location is left over
    // from the 302.
    EXPECT_EQ(follow.redirectLocation, "");

    HttpRequestArgs stay;
    stay.url = server.BaseUrl() + "/old";
    stay.noRedirect = true;
    EXPECT_EQ(HttpRequest(stay), "moved");
    EXPECT_EQ(stay.statusText, "302 Found");
    // The location is reported as the server wrote it, a relative path, and is not joined with the
    // host.
    EXPECT_EQ(stay.redirectLocation, "/new");
    // Following cost two requests, /old and /new, and the call with noRedirect one, three in all.
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(HttpRequest, FailuresCarryTheMessageOfTheirStep) {
    // Accepts, reads the request, and hangs up without a word.
    RawHttpServer silent([](const RawRequest&) { return std::string(); });
    // Promises 1000 bytes and delivers 10.
    RawHttpServer truncating([](const RawRequest&) {
        return std::string(
            "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
    });
    ASSERT_TRUE(silent.Start());
    ASSERT_TRUE(truncating.Start());
    struct Case {
        std::string url;
        std::string statusText;
        std::string result;
    };
    // The number names the step that failed: 701 means the address could not be parsed, which
    // includes a scheme such as ftp; 711 that the request could not be sent, here because the port
    // is closed; 712 that the request went out but no answer came. The message stands in
    // statusText alone, and the returned text stays empty.
    const std::vector<Case> cases = {
        {"not an address", "701 解析URL地址失败!", ""},
        {"ftp://127.0.0.1/file", "701 解析URL地址失败!", ""},
        {"http://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort()) + "/",
         "711 发送请求失败!", ""},
        {silent.BaseUrl() + "/", "712 服务器未响应!", ""},
        // A broken read keeps what arrived, and the status line replaces the read message.
        {truncating.BaseUrl() + "/", "200 OK", "0123456789"},
    };
    for (const Case& c : cases) {
        HttpRequestArgs args;
        args.url = c.url;
        EXPECT_EQ(HttpRequest(args), c.result) << c.url;
        EXPECT_EQ(args.statusText, c.statusText) << c.url;
    }
}

TEST(HttpRequest, OneTimeoutLimitsTheWaitForAnAnswer) {
    // The handler must wait on the server that owns it, which is not built yet when the lambda is
    // written. Capturing this pointer by reference and filling it before Start() solves that.
    RawHttpServer* self = nullptr;
    RawHttpServer delayed([&self](const RawRequest&) {
        self->WaitOrShutdown(std::chrono::seconds(20));
        return RawHttpServer::Response(200, "OK", "late");
    });
    self = &delayed;
    ASSERT_TRUE(delayed.Start());
    HttpRequestArgs args;
    args.url = delayed.BaseUrl() + "/";
    args.timeoutSeconds = 1;
    EXPECT_EQ(HttpRequest(args), "");
    // Running out of time after the request was sent gives the same 712 message as a server that
    // hangs up, so statusText alone does not tell the two apart.
    EXPECT_EQ(args.statusText, "712 服务器未响应!");
}

// The page declares GBK, so the returned text is converted to UTF-8: the four bytes after <p>
// become the six bytes of 中文. responseBytes keeps the body as received, for callers that need the
// original bytes.
TEST(HttpRequest, DecodesThePageByItsDeclaredCharset) {
    const std::string gbkPage = "<html><meta charset=\"GBK\"><p>\xD6\xD0\xCE\xC4</p>";
    RawHttpServer server(
        [&](const RawRequest&) { return RawHttpServer::Response(200, "OK", gbkPage); });
    ASSERT_TRUE(server.Start());
    HttpRequestArgs args;
    args.url = server.BaseUrl();
    EXPECT_EQ(HttpRequest(args), "<html><meta charset=\"GBK\"><p>中文</p>");
    EXPECT_EQ(args.responseBytes, gbkPage);
}

TEST(HttpRequest, SendsServerAndProxyCredentialsThroughAProxy) {
    RawHttpServer proxy(Ok);
    ASSERT_TRUE(proxy.Start());
    HttpRequestArgs args;
    // The proxy answers itself; the address is never contacted.
    args.url = "http://127.0.0.1:9/via-proxy";
    args.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    // The two credential pairs are independent: one is meant for the server and goes into
    // Authorization, the other for the proxy and goes into Proxy-Authorization.
    args.userName = "user";
    args.password = "pass";
    args.proxyUser = "puser";
    args.proxyPassword = "ppass";
    EXPECT_EQ(HttpRequest(args), "fine");
    // A single recorded request shows that both headers were sent at once, without waiting for a
    // 401 or 407 challenge.
    ASSERT_EQ(proxy.Requests().size(), 1u);
    const RawRequest request = proxy.Requests()[0];
    EXPECT_EQ(request.RequestLine(), "GET http://127.0.0.1:9/via-proxy HTTP/1.1");
    EXPECT_EQ(request.HeaderLinesNamed("Authorization"),
              Lines{"Authorization: Basic dXNlcjpwYXNz"});
    EXPECT_EQ(request.HeaderLinesNamed("Proxy-Authorization"),
              Lines{"Proxy-Authorization: Basic cHVzZXI6cHBhc3M="});
}

// A user name without a password counts as no credentials, so the request goes out without an
// Authorization line and does not fail.
TEST(HttpRequest, CredentialsNeedBothHalves) {
    RawHttpServer server(Ok);
    ASSERT_TRUE(server.Start());
    HttpRequestArgs args;
    args.url = server.BaseUrl();
    args.userName = "user";
    HttpRequest(args);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests()[0].HeaderLinesNamed("Authorization").empty());
}

// The CA bundle outlives a single request, so TearDown clears it after each test. Otherwise an
// authority trusted in one test could still be in force in the next, where a refusal is expected.
class HttpRequestTls : public ::testing::Test {
protected:
    void TearDown() override { SetTrustedCaBundle({}); }
};

TEST_F(HttpRequestTls, RefusesAnUnknownAuthorityAndTrustsTheGivenBundle) {
    test_support::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Ok());
    test_support::LocalHttpServer server(authority);
    // Echoing the parameter b proves that the query string reached the server whole: "b=1" must
    // come back as "secure 1".
    server.Routes().Get("/a", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("secure " + request.get_param_value("b"), "text/plain");
    });
    ASSERT_TRUE(server.Start());

    HttpRequestArgs refused;
    refused.url = server.BaseUrl() + "/a?b=1";
    EXPECT_EQ(HttpRequest(refused), "");
    EXPECT_EQ(refused.statusText, "711 发送请求失败!");
    // The certificate is rejected during the handshake, before any HTTP is sent, so the server has
    // recorded nothing.
    EXPECT_TRUE(server.Requests().empty());

    ASSERT_TRUE(SetTrustedCaBundle(authority.CaCertificatePath()));
    // The host in the address is checked against the certificate too, so both the IP form and the
    // name form are tried.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        HttpRequestArgs trusted;
        trusted.url = "https://" + host + ":" + std::to_string(server.Port()) + "/a?b=1";
        EXPECT_EQ(HttpRequest(trusted), "secure 1") << host;
        EXPECT_EQ(trusted.statusText, "200 OK");
    }
    // Two requests, one for each host, confirm again that the refused call never reached the
    // routes.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].target, "/a?b=1");
}

TEST_F(HttpRequestTls, ABundleOfAnotherAuthorityDoesNotHelp) {
    test_support::TestCertificateAuthority authority;
    test_support::TestCertificateAuthority stranger;
    ASSERT_TRUE(authority.Ok() && stranger.Ok());
    test_support::LocalHttpServer server(authority);
    server.Routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "text/plain");
    });
    ASSERT_TRUE(server.Start());
    // Loading this bundle succeeds because it is well formed; the request must still fail, since
    // the server's certificate was issued by the other authority. Having some bundle set is not
    // enough.
    ASSERT_TRUE(SetTrustedCaBundle(stranger.CaCertificatePath()));
    HttpRequestArgs args;
    args.url = server.BaseUrl() + "/";
    EXPECT_EQ(HttpRequest(args), "");
    EXPECT_EQ(args.statusText, "711 发送请求失败!");
    // A file without certificates is refused and changes nothing.
    EXPECT_FALSE(SetTrustedCaBundle(authority.ServerKeyPath().parent_path() / "missing.pem"));
    EXPECT_FALSE(SetTrustedCaBundle(authority.ServerKeyPath()));
}

// Every connection verifies against one store shared by reference; requests on several
// threads at once, while the trusted bundle is set again, must each still be verified.
TEST_F(HttpRequestTls, ConnectionsOnManyThreadsShareOneTrustedStore) {
    test_support::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Ok());
    test_support::LocalHttpServer server(authority);
    server.Routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "text/plain");
    });
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(SetTrustedCaBundle(authority.CaCertificatePath()));
    constexpr int kThreads = 4;
    constexpr int kRequestsEach = 5;
    std::vector<int> answered(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequestsEach; ++i) {
                HttpRequestArgs args;
                args.url = server.BaseUrl() + "/";
                answered[t] += HttpRequest(args) == "x" ? 1 : 0;
            }
        });
    }
    ASSERT_TRUE(SetTrustedCaBundle(authority.CaCertificatePath()));
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered, std::vector<int>(kThreads, kRequestsEach));
}

}  // namespace
}  // namespace corvane::net
