#include "dedup/sign_header.h"

#include <gtest/gtest.h>

namespace corvane::dedup {
namespace {

std::chrono::system_clock::time_point At(long long milliseconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
}

TEST(SignTimestamp, TenDigitsOfSecondsAndMilliseconds) {
    const std::pair<long long, const char*> cases[] = {
        {1700000000123, "1700000000"},  // ten-digit seconds: the milliseconds fall off
        {999999999512, "9999999995"},   // nine digits: the first millisecond digit stays
        {5007, "5007000000"},           // short: filled with "0" on the right
        {0, "0000000000"},
    };
    for (const auto& [milliseconds, expected] : cases) {
        EXPECT_EQ(SignTimestamp(At(milliseconds)), expected) << milliseconds;
    }
}

TEST(SignHeader, DigestOfSaltAndTimestampThenTheTimestamp) {
    // MD5 of "abc1700000000", computed independently.
    EXPECT_EQ(SignHeader("abc", At(1700000000999)),
              "sign:22bd6333f840eeeee03ad14f75fd96ac@1700000000");
}

}  // namespace
}  // namespace corvane::dedup
