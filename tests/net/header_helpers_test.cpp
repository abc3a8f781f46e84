/*
 * Checks the text helpers behind the request code: method codes to names, header name
 * capitalisation, header lookup, and the collecting and merging of cookies. They work on plain
 * strings, header lines parted by CRLF and cookie pairs by "; ", so tables of input and exact
 * output cover them. The two cookie helpers also write to a string argument, which is why their
 * loops work on copies.
 */
#include "net/detail/header_helpers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/http_method.h"

namespace corvane::net::detail {
namespace {

TEST(HttpMethod, NamesCodesAndSendsGetForAnythingElse) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "GET"},   {1, "POST"},    {2, "HEAD"}, {3, "PUT"}, {4, "OPTIONS"}, {5, "DELETE"},
        {6, "TRACE"}, {7, "CONNECT"}, {8, "GET"},  {9, "GET"}, {-1, "GET"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(HttpMethodName(code), name) << code;
    }
    // A code outside the table becomes 0, the code for GET, while a known one passes through
    // unchanged.
    EXPECT_EQ(HttpMethodCode(-1), 0);
    EXPECT_EQ(HttpMethodCode(7), 7);
}

TEST(NormalizeHeaderNames, CapitalisesEachPieceAndDropsLinesWithoutColon) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Only the name before the first colon changes, and only the first letter of each piece
    // between hyphens is raised: "content-TYPE" becomes "Content-TYPE", while "c-d=e" in a cookie
    // value stays as it is. The surviving lines are joined by CRLF with none at the end.
    const std::vector<Case> cases = {
        {"user-agent: X", "User-Agent: X"},
        {"content-TYPE: text/plain", "Content-TYPE: text/plain"},
        {"accept:a:b", "Accept:a:b"},
        {"x--y: 1", "X--Y: 1"},
        {"cookie: a=b; c-d=e", "Cookie: a=b; c-d=e"},
        {"a: 1\r\nno colon here\r\n\r\nb-c: 2\r\n", "A: 1\r\nB-C: 2"},
        {"nothing\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeHeaderNames(c.in), c.out) << c.in;
    }
}

TEST(HeaderValueOf, ReadsTheFirstLineStartingWithTheName) {
    EXPECT_EQ(HeaderValueOf("A: 1\r\nConnection: keep-alive\r\nB: 2", "Connection"), "keep-alive");
    EXPECT_EQ(HeaderValueOf("Connection: close\r\nConnection: keep-alive", "Connection"), "close");
    // The first line that starts with the name decides, even without "name: " in it.
    EXPECT_EQ(HeaderValueOf("Connection-X: 1\r\nConnection: keep-alive", "Connection"), "");
    // The last occurrence within that line wins.
    EXPECT_EQ(HeaderValueOf("X: a X: b", "X"), "b");
    // Unlike the header probes in HttpRequest, this lookup is case-sensitive.
    EXPECT_EQ(HeaderValueOf("connection: keep-alive", "Connection"), "");
    EXPECT_EQ(HeaderValueOf("", "X"), "");
}

TEST(CollectSetCookies, KeepsTheFirstPairOfEachSetCookieLine) {
    struct Case {
        std::string headers;
        std::string held;
        std::string out;
    };
    // Attributes after the first ";" are cut and blanks around the pair trimmed, so "  sid=xyz
    // ;Path=/" gives "sid=xyz". Cookies already held stay in front of the new ones.
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n", "", "a=1; b=2"},
        {"Set-Cookie:  sid=xyz ;Path=/\r\n", "", "sid=xyz"},
        // The name must be exactly "Set-Cookie" before the first ": ".
        {"set-cookie: a=1\r\nX-Set-Cookie: b=2\r\nSet-Cookie2: c=3\r\n", "", ""},
        {"Set-Cookie: theme=dark\r\n", "old=1", "old=1; theme=dark"},
        {"X: 1\r\n", "old=1", "old=1"},
    };
    for (const Case& c : cases) {
        std::string cookies = c.held;
        CollectSetCookies(c.headers, cookies);
        EXPECT_EQ(cookies, c.out) << c.headers;
    }
}

TEST(MergeCookies, NewValuesWinAndDeletedCookiesDropOut) {
    struct Case {
        std::string oldCookies;
        std::string newCookies;
        std::string merged;
    };
    // New pairs come first in their own order, then the old pairs whose names are not yet taken:
    // sid=old gives way to sid=xyz, and lang=zh moves to the end. The value "deleted" removes the
    // cookie from both sides, so "a=1; b=2" with "b=deleted" leaves "a=1".
    const std::vector<Case> cases = {
        {"sid=old; lang=zh", "sid=xyz; theme=dark", "sid=xyz; theme=dark; lang=zh"},
        {"sid=old", "sid=deleted", ""},
        {"a=1; b=2", "b=deleted", "a=1"},
        {"  a=1;  ", "b=2;", "b=2; a=1"},
        {"a=1", "", "a=1"},
        {"", "a=1", "a=1"},
        // Exact repeats go; a later old pair with a name already taken does too.
        {"a=1; a=2; c=3", "c=3; c=3", "c=3; a=1"},
        {"flag; x=1", "flag", "flag; x=1"},
    };
    for (const Case& c : cases) {
        std::string oldCookies = c.oldCookies;
        EXPECT_EQ(MergeCookies(oldCookies, c.newCookies), c.merged)
            << c.oldCookies << " + " << c.newCookies;
        // The merged list is returned and also replaces the first argument; callers may rely on
        // either.
        EXPECT_EQ(oldCookies, c.merged);
    }
}

}  // namespace
}  // namespace corvane::net::detail
