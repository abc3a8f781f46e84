/*
 * Checks the two parsers that read sizes from response headers, ParseContentRange and
 * ContentLength, against tables of good and malformed text. Both report -1 for a number that is
 * missing or unusable, which keeps it distinct from a real 0.
 */
#include "net/detail/content_range.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::net::detail {
namespace {

TEST(ParseContentRange, Cases) {
    struct Case {
        std::string value;
        std::int64_t first;
        std::int64_t total;
    };
    // The two numbers fail separately: "bytes 0-99/x" still gives first 0 with total -1. A wrong
    // unit, or "=" in place of the blank, loses both. The last row starts at 2^32, which 32 bits
    // would cut to 0.
    const std::vector<Case> cases = {
        {"bytes 100-199/1000", 100, 1000},
        {"bytes 0-0/1", 0, 1},
        {"Bytes 5-9/10", 5, 10},
        {"bytes   7-9/10", 7, 10},
        // What a 416 answer carries: the size only.
        {"bytes */1000", -1, 1000},
        {"bytes 0-99/*", 0, -1},
        {"bytes 0-99", 0, -1},
        {"bytes 0-99/", 0, -1},
        {"bytes 0-99/x", 0, -1},
        {"bytes -5-9/10", -1, 10},
        {"bytes=0-99/1000", -1, -1},
        {"items 0-99/1000", -1, -1},
        {"bytes", -1, -1},
        {"", -1, -1},
        {"bytes 4294967296-4294967297/8589934592", 4294967296LL, 8589934592LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ContentRange range = ParseContentRange(c.value);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.total, c.total);
    }
}

TEST(ContentLength, ReadsTheFieldOfTheHead) {
    struct Case {
        std::string head;
        std::int64_t length;
    };
    // The field name matches in any case and the blank after the colon is optional. A negative
    // length counts as absent, and 5368709120 needs 64 bits.
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2621440\r\n\r\n", 2621440},
        {"HTTP/1.1 200 OK\r\ncontent-length:0\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5368709120\r\n\r\n", 5368709120LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(ContentLength(c.head), c.length);
    }
}

}  // namespace
}  // namespace corvane::net::detail
