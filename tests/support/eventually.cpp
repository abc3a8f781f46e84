/*
 * Checks the condition before the deadline, on the caller's thread, so it runs at least once even
 * with a zero bound and again after the last sleep.
 */
#include "tests/support/eventually.h"

#include <thread>

namespace corvane::test_support {

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace corvane::test_support
