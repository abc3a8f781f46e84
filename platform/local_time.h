#pragma once

#include <ctime>

namespace corvane::platform {

// `when` broken down in the local time zone; safe from any thread, unlike
// std::localtime, whose result is shared.
std::tm LocalTime(std::time_t when);

}  // namespace corvane::platform
