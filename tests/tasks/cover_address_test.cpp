/*
 * Checks with tables of addresses and expected results how cover addresses are rewritten to ask
 * for 1920 by 1080, and which ones must come back unchanged.
 */
#include "tasks/cover_address.h"

#include <gtest/gtest.h>

namespace corvane::tasks {
namespace {

TEST(CoverAddress, VideoCoversAskForFullHdJpeg) {
    // In the first case the size changes in both the path and the query. The .png address stays as
    // it is although it names a size.
    const std::pair<const char*, const char*> cases[] = {
        {"https://p3.img/tos~tplv-x-center-qs:640:360:q75.webp?x=640:360",
         "https://p3.img/tos~tplv-x-center-qs:1920:1080:q75.jpg?x=1920:1080"},
        {"https://p3.img/a.webp", "https://p3.img/a.jpg"},  // no size: only the format
        {"https://p3.img/center-qs:640:360.png", "https://p3.img/center-qs:640:360.png"},
        {"", ""},
    };
    for (const auto& [cover, expected] : cases) {
        EXPECT_EQ(VideoCoverAddress(cover), expected) << cover;
    }
}

TEST(CoverAddress, FeedCoversAskForFullHd) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://p1.img/large/abc_q75_640x360.jpeg", "http://p1.img/large/abc_q75_1920x1080.jpeg"},
        {"http://p1.img/large/abc.webp", "http://p1.img/large/abc.webp"},
    };
    // The address is streamed into the message, so a failure names its table row.
    for (const auto& [cover, expected] : cases) {
        EXPECT_EQ(FeedCoverAddress(cover), expected) << cover;
    }
}

}  // namespace
}  // namespace corvane::tasks
