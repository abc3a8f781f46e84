/*
 * Checks how an author id is cut out of a link's HTML, and how a host and an id are joined into
 * the address of the author's video page.
 */
#include "authorfilter/author_collector.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::authorfilter {
namespace {

TEST(AuthorIdInLink, TakesThePositiveNumberAfterHome) {
    struct Case {
        std::string html, id;
    };
    // The id is returned as written, so 0123 keeps its leading zero, but its value must be above
    // zero: 0 and 000 give an empty string, as do letters, a minus sign or a link without /home/.
    const Case cases[] = {
        {R"(<a class="user__name" href="/home/1234567/">名字</a>)", "1234567"},
        {R"(<a href="https://www.ixigua.com/home/88/video/">x</a>)", "88"},
        {R"(<a href="/home/0123/">x</a>)", "0123"},
        // Without its closing "/" the rest of the tag must not become part of the id.
        {R"(<a href="/home/42?from=search">x</a>)", "42"},
        {R"(<a href="/home/0/">x</a>)", ""},
        {R"(<a href="/home/000/">x</a>)", ""},
        {R"(<a href="/home/abc/">x</a>)", ""},
        {R"(<a href="/home/-5/">x</a>)", ""},
        {R"(<a href="/about/">x</a>)", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AuthorIdInLink(c.html), c.id) << c.html;
    }
    EXPECT_EQ(AuthorHomeAddress("127.0.0.1:8443", "42"), "https://127.0.0.1:8443/home/42/video/");
}

}  // namespace
}  // namespace corvane::authorfilter
