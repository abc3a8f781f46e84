#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace corvane::net::detail {

// Tells when a transfer's average speed over its last `window` stays under a floor: a
// server that trickles a few bytes now and then would otherwise hold a download for days.
// Time the transfer spends paused on purpose is left out by restarting the measure.
class SpeedFloor {
public:
    using Clock = std::chrono::steady_clock;

    // A floor of 0 counts as 1 byte a second: a transfer must at least move.
    SpeedFloor(std::int64_t minBytesPerSecond, std::chrono::seconds window, Clock::time_point now);

    void Add(std::int64_t bytes) { total_ += bytes; }
    // Forgets the history, so the next full window starts at `now`.
    void Restart(Clock::time_point now);
    // True once a whole window has passed in which fewer bytes arrived than the floor asks.
    bool TooSlow(Clock::time_point now);

private:
    std::int64_t floorBytes_;
    Clock::duration window_;
    std::int64_t total_ = 0;
    // (time, bytes so far) about once a second; the front is the newest sample at least a
    // window old, once there is one.
    std::deque<std::pair<Clock::time_point, std::int64_t>> samples_;
};

}  // namespace corvane::net::detail
