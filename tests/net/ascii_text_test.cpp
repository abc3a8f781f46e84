/*
 * Runs SplitAtAnyOf over a table of texts and separator sets and compares the pieces in order:
 * runs of separators leave no empty pieces, and an empty separator set returns the text whole.
 */
#include "net/detail/ascii_text.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::net::detail {
namespace {

TEST(SplitAtAnyOf, EverySeparatorByteSplitsAndEmptyPiecesDrop) {
    struct Case {
        std::string text;
        std::string separators;
        // These expected views point into string literals, so they stay valid after the table is
        // built.
        std::vector<std::string_view> pieces;
    };
    const std::vector<Case> cases = {
        {"A: 1\r\nB: 2", "\r\n", {"A: 1", "B: 2"}},
        {"A: 1\nB: 2\r", "\r\n", {"A: 1", "B: 2"}},
        {"\r\n\r\nA: 1\r\n\r\n", "\r\n", {"A: 1"}},
        {"http=p:8080; https=q:443  r:3128", "; \t", {"http=p:8080", "https=q:443", "r:3128"}},
        {"no separator", ";", {"no separator"}},
        {";;;", ";", {}},
        {"", ";", {}},
        {"a;b", "", {"a;b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitAtAnyOf(c.text, c.separators), c.pieces);
    }
}

}  // namespace
}  // namespace corvane::net::detail
