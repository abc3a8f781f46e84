#include "browser/detail/json_repair.h"

namespace corvane::browser::detail {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
long UnitAt(const std::string& text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

bool IsHigh(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

bool ReplaceLoneSurrogateEscapes(std::string& json) {
    bool replaced = false;
    // Backslashes occur only inside strings, so walking escape by escape stays in step
    // with the JSON text.
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\\') {
            continue;
        }
        const long unit = UnitAt(json, i);
        if (unit < 0) {
            ++i;  // a two-character escape such as \" or \\ .
            continue;
        }
        if (IsHigh(unit) && IsLow(UnitAt(json, i + 6))) {
            i += 11;  // a proper pair
            continue;
        }
        if (IsHigh(unit) || IsLow(unit)) {
            json.replace(i + 2, 4, "FFFD");
            replaced = true;
        }
        i += 5;
    }
    return replaced;
}

}  // namespace corvane::browser::detail
