/*
 * Builds the header line that signs a request: the time text is hashed behind the salt and also
 * sent readable after the "@".
 */
#include "dedup/sign_header.h"

#include <algorithm>
#include <cstdio>

#include "util/digest.h"

namespace corvane::dedup {

namespace {
constexpr std::size_t kTimestampLength = 10;
}  // namespace

std::string SignTimestamp(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    // Clamping times before 1970 to zero keeps the remainder within 0 to 999, which fits the
    // four-byte buffer.
    const long long milliseconds = std::max<long long>(
        0, duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    char millis[4];
    std::snprintf(millis, sizeof millis, "%03lld", milliseconds % 1000);
    std::string text = std::to_string(milliseconds / 1000) + millis;
    // 1700000000123 ms is cut to "1700000000"; 5042 ms is filled up to "5042000000".
    text.resize(kTimestampLength, '0');
    return text;
}

std::string SignHeader(std::string_view salt, std::chrono::system_clock::time_point now) {
    const std::string timestamp = SignTimestamp(now);
    std::string signedText(salt);
    signedText += timestamp;
    return "sign:" + util::Md5Hex(signedText) + "@" + timestamp;
}

}  // namespace corvane::dedup
