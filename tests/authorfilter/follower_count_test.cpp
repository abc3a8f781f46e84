#include "authorfilter/follower_count.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace corvane::authorfilter {
namespace {

TEST(ParseFollowerCount, ReadsThePagesWording) {
    struct Case {
        std::string text;
        std::optional<long long> count;
    };
    const Case cases[] = {
        {"856", 856},
        {"856粉丝", 856},
        {"粉丝 856", 856},
        {"1.2万", 12000},  // exact, not 11999 from a binary fraction
        {"1.2万粉丝", 12000},
        {"3.45 万", 34500},
        {"10万", 100000},
        {"2.5亿", 250000000},
        {"1.23456789亿", 123456789},
        {"12,345", 12345},
        {"1.5", 1},  // below one follower is cut off
        {"1,", 1},   // a comma not between digits ends the number
        {"万", std::nullopt},
        {"", std::nullopt},
        {"暂无粉丝", std::nullopt},
        {std::string(30, '9') + "亿", LLONG_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseFollowerCount(c.text), c.count) << c.text;
    }
}

TEST(PassesFollowerThreshold, KeepsOnlyAuthorsAboveItOrUnread) {
    struct Case {
        std::string followers;
        long long minimum;
        bool passes;
    };
    const Case cases[] = {
        {"1001", 1000, true},     {"1000", 1000, false},  // "粉丝大于": greater, not equal
        {"856粉丝", 1000, false}, {"1.2万", 1000, true},
        {"1.2万", 12000, false},  {"", 1000, true},  // not read: no evidence of a small author
        {"暂无", 1000, true},                        // nor a text without a number
        {"0", 0, true},                              // 0 or an empty box filters nothing
        {"0", -5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PassesFollowerThreshold(c.followers, c.minimum), c.passes)
            << c.followers << " over " << c.minimum;
    }
}

}  // namespace
}  // namespace corvane::authorfilter
