#include "platform/service_signals.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;
using Event = ServiceSignals::Event;

// In a child of its own: the handlers are the process's.
TEST(ServiceSignalsDeathTest, HupReloadsTermStopsAndASecondTermEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ServiceSignals signals;
            int failures = signals.Installed() ? 0 : 1;
            failures += signals.Wait(10ms) == Event::kNone ? 0 : 2;
            ::raise(SIGHUP);
            failures += signals.Wait(1s) == Event::kReload ? 0 : 4;
            // Both came before the look: the stop is what counts.
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            failures += signals.Wait(1s) == Event::kStop ? 0 : 8;
            // SIGPIPE no longer ends the process: a closed standard output is no reason.
            ::raise(SIGPIPE);
            if (failures != 0) {
                ::_exit(failures);
            }
            ::raise(SIGINT);  // the second stop: ends the process by that very signal
            ::_exit(100);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST(ServiceSignalsDeathTest, TheDefaultsComeBackWhenItGoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            { ServiceSignals signals; }
            ::raise(SIGHUP);
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
}  // namespace corvane::platform
