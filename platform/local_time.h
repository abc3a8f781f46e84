#pragma once

#include <ctime>

namespace corvane::platform {

// `moment` as a calendar time in the local time zone; safe to call from any thread.
std::tm LocalTime(std::time_t moment);

}  // namespace corvane::platform
