/*
 * Builds text for use in file names: a date and time without separators, and a cleaned copy of an
 * arbitrary name. Cleaning runs in a fixed order: bad bytes and forbidden characters become "_",
 * then the result is cut to length and loses trailing dots and blanks, and last come the checks
 * for an empty name and a device name. Those checks must follow the trimming, because it can
 * itself leave nothing or a bare "con".
 */
#include "util/text.h"

#include <algorithm>
#include <array>
#include <string>

#include "util/charset.h"
#include "util/detail/byte_search.h"
#include "util/detail/utf8.h"

namespace corvane::util {

namespace {

constexpr std::size_t kMaxComponentBytes = 200;

bool IsForbiddenAscii(unsigned char c) {
    static constexpr std::string_view kForbidden = "\\/:*?\"<>|";
    return c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// C1 control characters (U+0080 to U+009F) are two bytes: C2 80 to C2 9F.
bool IsC1Control(std::string_view text, std::size_t pos, std::size_t length) {
    return length == 2 && text[pos] == '\xC2' && static_cast<unsigned char>(text[pos + 1]) <= 0x9F;
}

// Windows refuses these device names as file names, with or without an extension; the
// layout is meant to stay portable, so they are avoided everywhere.
bool IsReservedDeviceName(std::string_view name) {
    // The base ends at the first dot, so "con.tar.gz" is tested as "con"; without a dot the whole
    // name is tested.
    const std::string_view base = name.substr(0, name.find('.'));
    std::string folded;
    for (const char c : base) {
        folded += detail::FoldAscii(c);
    }
    static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    if (std::find(kPlain.begin(), kPlain.end(), folded) != kPlain.end()) {
        return true;
    }
    // Digits 1 to 9 only: "COM1" is reserved, "com0" and "com10" are not.
    return folded.size() == 4 && (folded.starts_with("com") || folded.starts_with("lpt")) &&
           folded[3] >= '1' && folded[3] <= '9';
}

void TrimTrailingDotsAndSpaces(std::string& name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
}

void CutAndTrim(std::string& name) {
    name.resize(CutAtCharacter(name, kMaxComponentBytes).size());
    // Windows drops trailing dots and blanks, which would make "a." and "a" one file.
    TrimTrailingDotsAndSpaces(name);
}

}  // namespace

// Leaves out trailing zero parts and pads nothing: 5 March 2024 at 14:05:00 ends in "14时5分", at
// 14:00:07 in "14时0分7秒", and midnight gives the date alone.
std::string FileNameDateTime(const std::tm& localTime) {
    std::string out = std::to_string(localTime.tm_year + 1900) + "年" +
                      std::to_string(localTime.tm_mon + 1) + "月" +
                      std::to_string(localTime.tm_mday) + "日";
    const int hour = localTime.tm_hour;
    const int minute = localTime.tm_min;
    const int second = localTime.tm_sec;
    if (second != 0) {
        out += std::to_string(hour) + "时" + std::to_string(minute) + "分" +
               std::to_string(second) + "秒";
    } else if (minute != 0) {
        out += std::to_string(hour) + "时" + std::to_string(minute) + "分";
    } else if (hour != 0) {
        out += std::to_string(hour) + "时";
    }
    return out;
}

std::string SafeFileNameComponent(std::string_view name) {
    std::string out;
    out.reserve(std::min(name.size(), kMaxComponentBytes + 1));
    // Stops once the output has passed the limit, so a huge input costs no more than a long one;
    // CutAndTrim removes the excess.
    for (std::size_t pos = 0; pos < name.size() && out.size() <= kMaxComponentBytes;) {
        const std::size_t length = detail::WellFormedSequenceLength(name, pos);
        if (length == 0 ||
            (length == 1 && IsForbiddenAscii(static_cast<unsigned char>(name[pos]))) ||
            IsC1Control(name, pos, length)) {
            out += '_';
            // A malformed sequence has length 0; stepping one byte keeps the loop moving and gives
            // each such byte its own "_".
            pos += length == 0 ? 1 : length;
            continue;
        }
        out.append(name, pos, length);
        pos += length;
    }
    CutAndTrim(out);
    // Reached for an empty input and for one made of dots and blanks only, such as "...".
    if (out.empty()) {
        return "_";
    }
    if (IsReservedDeviceName(out)) {
        out.insert(0, "_");
        // The added "_" can push a 200-byte name like "con.…" to 201, so the limit is applied
        // again. The leading "_" keeps the result from becoming empty.
        CutAndTrim(out);
    }
    return out;
}

}  // namespace corvane::util
