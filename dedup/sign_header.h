#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::dedup {

// Where the signing time comes from; tests fix it.
using SignClock = std::function<std::chrono::system_clock::time_point()>;

// Ten digits: the Unix seconds (the seconds since 1970-01-01 08:00:00 on a clock running at
// UTC+8) followed by the milliseconds as three digits, cut to the first ten characters and
// filled on the right with "0" when shorter.
std::string SignTimestamp(std::chrono::system_clock::time_point now);

// The header line "sign:" + MD5(salt + timestamp) + "@" + timestamp, one timestamp for both.
// The digest is empty when it cannot be computed; the line still goes out.
std::string SignHeader(std::string_view salt, std::chrono::system_clock::time_point now);

}  // namespace corvane::dedup
