#include "util/video_id.h"

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

TEST(VideoId, FoundInEveryFormTheSiteWrites) {
    const struct {
        const char* text;
        const char* id;
    } cases[] = {
        {"6912345678901234567", "6912345678901234567"},
        {"7312345678901234567", "7312345678901234567"},  // published since August 2021
        {"/7312345678901234567", "7312345678901234567"},
        {"video/7312345678901234567", "7312345678901234567"},
        {"/i7312345678901234567/", "7312345678901234567"},
        {"https://www.ixigua.com/7312345678901234567?logTag=abc", "7312345678901234567"},
        // A series page: the album id comes first, the episode id names the video.
        {"/7200000000000000001?id=7312345678901234567", "7312345678901234567"},
        {"/7200000000000000001?logTag=x&id=7312345678901234567", "7312345678901234567"},
        // An "id" parameter that holds no id leaves the path's id.
        {"/7200000000000000001?id=42", "7200000000000000001"},
        {"/7200000000000000001?vid=7312345678901234567", "7200000000000000001"},
        // The leftmost id wins.
        {"a 6912345678901234567 b 7312345678901234567", "6912345678901234567"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindVideoId(c.text), c.id) << c.text;
    }
}

TEST(VideoId, NoIdInsideLongerNumbersOrOtherLeadingDigits) {
    const char* const texts[] = {
        "",
        "8312345678901234567",            // 19 digits, but no id begins with 8
        "5312345678901234567",            //
        "731234567890123456",             // 18 digits
        "73123456789012345678",           // 20: an id is no part of a longer number
        "1731234567890123456789",         // the 7… run stands inside a longer number
        "x712345678901234567x9",          // 18 digits, then a letter
        "/home/7312345678901234567890/",  // too long
    };
    for (const char* text : texts) {
        EXPECT_EQ(FindVideoId(text), "") << text;
    }
    // A longer number is passed over whole, and an id after it is still found.
    EXPECT_EQ(FindVideoId("73123456789012345678 6912345678901234567"), "6912345678901234567");
}

}  // namespace
}  // namespace corvane::util
