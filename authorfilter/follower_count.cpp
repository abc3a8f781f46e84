#include "authorfilter/follower_count.h"

#include <climits>

namespace corvane::authorfilter {

namespace {

constexpr std::string_view kTenThousand = "万";
constexpr std::string_view kHundredMillion = "亿";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// a * b + c, held at LLONG_MAX instead of overflowing: a count that large is above any
// threshold a user types.
long long SaturatingMulAdd(long long a, long long b, long long c) {
    if (a > (LLONG_MAX - c) / b) {
        return LLONG_MAX;
    }
    return a * b + c;
}

}  // namespace

std::optional<long long> ParseFollowerCount(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && !IsDigit(text[pos])) {
        ++pos;
    }
    if (pos == text.size()) {
        return std::nullopt;
    }
    long long whole = 0;
    for (; pos < text.size(); ++pos) {
        if (IsDigit(text[pos])) {
            whole = SaturatingMulAdd(whole, 10, text[pos] - '0');
        } else if (text[pos] != ',' || pos + 1 == text.size() || !IsDigit(text[pos + 1])) {
            break;
        }
    }
    // Up to eight decimals matter (亿); the fraction is kept as digits over a power of ten
    // so that "1.2万" is exactly 12000, not 11999.
    long long fraction = 0;
    long long scale = 1;
    if (pos + 1 < text.size() && text[pos] == '.' && IsDigit(text[pos + 1])) {
        for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos) {
            if (scale < 100000000) {
                fraction = fraction * 10 + (text[pos] - '0');
                scale *= 10;
            }
        }
    }
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    long long unit = 1;
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with(kTenThousand)) {
        unit = 10000;
    } else if (rest.starts_with(kHundredMillion)) {
        unit = 100000000;
    }
    return SaturatingMulAdd(whole, unit, fraction * unit / scale);
}

bool PassesFollowerThreshold(std::string_view followerText, long long minimumFollowers) {
    if (minimumFollowers <= 0) {
        return true;
    }
    const std::optional<long long> count = ParseFollowerCount(followerText);
    return !count || *count > minimumFollowers;
}

}  // namespace corvane::authorfilter
