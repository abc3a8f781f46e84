/*
 * Converts one fixed instant under several TZ settings and checks that LocalTime follows the zone
 * in force at each call, then puts the process's own TZ back.
 */
#include "platform/local_time.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

TEST(LocalTime, FollowsTheTimeZone) {
    const char* old = std::getenv("TZ");
    // Copied, since setenv may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    // 2021-03-04 05:06:07 UTC. POSIX zone rules, which need no zone database.
    const std::time_t when = 1614834367;
    struct Case {
        const char* zone;
        int day;
        int hour;
    };
    // POSIX offsets are positive west of Greenwich: CST-8 gives 5 + 8 = 13 o'clock, and XYZ+7
    // falls back to 22 on the 3rd.
    for (const Case c :
         {Case{"UTC0", 4, 5}, Case{"CST-8", 4, 13}, Case{"EST+5", 4, 0}, Case{"XYZ+7", 3, 22}}) {
        SCOPED_TRACE(c.zone);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        const std::tm local = LocalTime(when);
        EXPECT_EQ(local.tm_year, 121);
        EXPECT_EQ(local.tm_mon, 2);
        EXPECT_EQ(local.tm_mday, c.day);
        EXPECT_EQ(local.tm_hour, c.hour);
        EXPECT_EQ(local.tm_min, 6);
        EXPECT_EQ(local.tm_sec, 7);
    }
    if (old) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

}  // namespace
}  // namespace corvane::platform
