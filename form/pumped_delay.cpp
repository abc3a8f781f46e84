/*
 * Waits are turned into milliseconds, capped, then served by thread: the one recorded at
 * installation runs the pump, any other sleeps in InterruptibleSleep. Both paths share the pump
 * and thread id kept in function-local statics.
 */
#include "form/pumped_delay.h"

#include <atomic>
#include <thread>

#include "util/stop_state.h"

namespace corvane::form {

namespace {

std::function<void(std::chrono::milliseconds)>& Pump() {
    static std::function<void(std::chrono::milliseconds)> pump;
    return pump;
}

std::atomic<std::thread::id>& WindowThread() {
    // The default id matches no running thread, so before installation every caller takes the
    // sleeping path.
    static std::atomic<std::thread::id> id{};
    return id;
}

long long UnitMilliseconds(int unit) {
    switch (unit) {
        case kSeconds:
            return 1000;
        case kMinutes:
            return 60'000;
        case kHours:
            return 3'600'000;
        default:
            return 1;
    }
}

}  // namespace

void InstallWindowThreadPump(std::function<void(std::chrono::milliseconds)> pump) {
    Pump() = std::move(pump);
    WindowThread().store(std::this_thread::get_id());
}

bool OnWindowThread() {
    return WindowThread().load() == std::this_thread::get_id();
}

bool PumpedDelay(long long amount, int unit) {
    // Capped so that "now + duration" can never overflow inside the clock arithmetic.
    constexpr long long kLongestWait = 10LL * 365 * 24 * 3'600'000;
    long long perUnit = UnitMilliseconds(unit);
    // Dividing the cap first keeps the product from overflowing: 87600 hours is exactly the cap,
    // 87601 is cut to it.
    long long total = amount <= 0                       ? 0
                      : amount > kLongestWait / perUnit ? kLongestWait
                                                        : amount * perUnit;
    std::chrono::milliseconds duration(total);
    // The thread check comes first, so other threads never read the pump, which has no lock.
    if (OnWindowThread() && Pump()) {
        if (total > 0) {
            Pump()(duration);
        }
        return true;
    }
    util::InterruptibleSleep(duration);
    return true;
}

bool PumpedDelay(std::chrono::milliseconds duration) {
    return PumpedDelay(duration.count(), kMilliseconds);
}

}  // namespace corvane::form
