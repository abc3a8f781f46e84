/*
 * Counts bytes in a running total and compares it with timed samples of that total, so speed over
 * the window is a plain subtraction. Restart leaves one sample in place, which TooSlow relies on.
 */
#include "net/detail/speed_floor.h"

#include <algorithm>

namespace corvane::net::detail {

// The floor is held as bytes per window: 1024 bytes/s over 60 s gives 61440.
SpeedFloor::SpeedFloor(std::int64_t minBytesPerSecond, std::chrono::seconds window,
                       Clock::time_point now)
    : floorBytes_(std::max<std::int64_t>(minBytesPerSecond, 1) *
                  std::max<std::int64_t>(window.count(), 1)),
      window_(std::max(window, std::chrono::seconds(1))) {
    Restart(now);
}

void SpeedFloor::Restart(Clock::time_point now) {
    samples_.clear();
    samples_.emplace_back(now, total_);
}

bool SpeedFloor::TooSlow(Clock::time_point now) {
    if (now - samples_.back().first >= std::chrono::seconds(1)) {
        samples_.emplace_back(now, total_);
    }
    while (samples_.size() > 1 && now - samples_[1].first >= window_) {
        samples_.pop_front();
    }
    const auto& [since, bytesThen] = samples_.front();
    return now - since >= window_ && total_ - bytesThen < floorBytes_;
}

}  // namespace corvane::net::detail
