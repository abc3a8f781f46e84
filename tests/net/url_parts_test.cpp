/*
 * Checks how a URL, with or without a scheme, is split into host, port and path by three separate
 * functions run over one table.
 */
#include "net/detail/url_parts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::net::detail {
namespace {

// The host is lowered while the path keeps its case, query and fragment. Without a scheme or port,
// 80 applies; a missing path becomes "/", as in "Example.com:81".
TEST(UrlParts, SplitsHostPortAndPathTheCoverRequestWay) {
    struct Case {
        std::string url;
        std::string host;
        int port;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"http://Img.Example.com/Pics/A.JPG?x=Y#f", "img.example.com", 80, "/Pics/A.JPG?x=Y#f"},
        {"HTTPS://CDN.example.com/a", "cdn.example.com", 443, "/a"},
        {"https://example.com:8443/p", "example.com", 8443, "/p"},
        {"example.com/Path", "example.com", 80, "/Path"},
        {"Example.com:81", "example.com", 81, "/"},
        {"http://example.com", "example.com", 80, "/"},
        {"https://example.com/?q=1", "example.com", 443, "/?q=1"},
        {"127.0.0.1:8080/x/Y", "127.0.0.1", 8080, "/x/Y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlHostOf(c.url), c.host) << c.url;
        EXPECT_EQ(UrlPortOf(c.url), c.port) << c.url;
        EXPECT_EQ(UrlPathOf(c.url), c.path) << c.url;
    }
}

}  // namespace
}  // namespace corvane::net::detail
