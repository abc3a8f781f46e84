/*
 * Converts through localtime_r, which fills the caller's struct instead of shared static storage.
 */
#include "platform/local_time.h"

#include <time.h>

namespace corvane::platform {

std::tm LocalTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

}  // namespace corvane::platform
