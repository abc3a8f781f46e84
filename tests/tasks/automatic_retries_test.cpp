/*
 * Checks through Failed, Due, Begin and Forget that the delay list sets both how many retries a
 * video gets and when each is due.
 */
#include "tasks/automatic_retries.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace corvane::tasks {
namespace {

using namespace std::chrono_literals;
constexpr const char* kVideo = "6900000000000000001";

TEST(AutomaticRetries, AFailureThatMayPassIsDueOnceADelayWhileDelaysRemain) {
    // Two delays allow two retries, and 0ms makes each due at once, without sleeping.
    AutomaticRetries retries({0ms, 0ms});
    EXPECT_FALSE(retries.Due(kVideo));  // never failed
    for (int retry = 1; retry <= 2; ++retry) {
        retries.Failed(kVideo, true);
        ASSERT_TRUE(retries.Due(kVideo)) << retry;
        EXPECT_EQ(retries.Begin(kVideo), retry);
        EXPECT_FALSE(retries.Due(kVideo)) << "a retry under way is not due again";
    }
    retries.Failed(kVideo, true);
    EXPECT_FALSE(retries.Due(kVideo)) << "the delays are spent";

    retries.Forget(kVideo);
    retries.Failed(kVideo, true);
    EXPECT_TRUE(retries.Due(kVideo)) << "forgotten, it starts afresh";
}

TEST(AutomaticRetries, AFailureThatCannotPassOrWhoseDelayIsNotOverIsNotDue) {
    AutomaticRetries lasting({0ms});
    // With a 0ms delay, only the false flag can keep this retry from being due.
    lasting.Failed(kVideo, false);
    EXPECT_FALSE(lasting.Due(kVideo));

    AutomaticRetries later({200ms});
    later.Failed(kVideo, true);
    // Must run within 200ms of the failure above; a longer stall here would make the retry due.
    EXPECT_FALSE(later.Due(kVideo));
    EXPECT_FALSE(later.Due("6900000000000000002"));
    std::this_thread::sleep_for(250ms);
    EXPECT_TRUE(later.Due(kVideo));
}

}  // namespace
}  // namespace corvane::tasks
