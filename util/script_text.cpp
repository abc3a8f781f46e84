/*
 * Turns parsed JSON values into the text a script engine gives them, either as a plain string
 * conversion or as compact JSON. Each of the two conversions starts with an empty string and
 * passes it to a recursive appender, which switches on the value's type and grows that one string
 * in place. The appenders share the number formatter and part ways on strings, objects and null
 * array elements. No state is kept between calls, and the recursion goes as deep as the value is
 * nested.
 */
#include "util/script_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace corvane::util {

namespace {

// The value must hold a string. The view borrows its bytes, so it is good only while the value
// lives unchanged; the explicit length keeps a string with a NUL inside whole.
std::string_view ViewOf(const rapidjson::Value& value) {
    return {value.GetString(), value.GetStringLength()};
}

void AppendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // Plain char may be signed, and a UTF-8 byte such as 0xC3 would then be negative, pass the
        // test below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Members in the order a script engine enumerates an object read from JSON: a repeated
// name keeps its first place and takes its last value; array-index names come first in
// ascending order, then the others in the order they first appeared.
std::vector<const rapidjson::Value::Member*> ScriptMemberOrder(const rapidjson::Value& object) {
    std::vector<const rapidjson::Value::Member*> members;
    members.reserve(object.MemberCount());
    // The keys are views into the object's own names, so no name is copied.
    std::unordered_map<std::string_view, std::size_t> placeOf;
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        // An existing entry is left as it is, and its place is reused: for {"b":1,"a":2,"b":3} the
        // third member overwrites place 0, giving b:3, then a:2.
        auto [place, added] = placeOf.try_emplace(ViewOf(it->name), members.size());
        if (added) {
            members.push_back(&*it);
        } else {
            members[place->second] = &*it;
        }
    }
    // Equal names were merged above, so the index keys are distinct numbers.
    auto firstName = std::stable_partition(members.begin(), members.end(), [](const auto* m) {
        return IsScriptArrayIndex(ViewOf(m->name));
    });
    // Compares as numbers, since as text "10" would come before "9". Only the index names are
    // sorted; the stable partition has kept the others in order.
    std::sort(members.begin(), firstName, [](const auto* a, const auto* b) {
        unsigned left = 0;
        unsigned right = 0;
        IsScriptArrayIndex(ViewOf(a->name), &left);
        IsScriptArrayIndex(ViewOf(b->name), &right);
        return left < right;
    });
    return members;
}

void AppendStringified(std::string& out, const rapidjson::Value& value) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            out += "null";
            break;
        case rapidjson::kFalseType:
            out += "false";
            break;
        case rapidjson::kTrueType:
            out += "true";
            break;
        case rapidjson::kNumberType:
            // Integers go through double too, as a script has no other number type here:
            // 9007199254740993 comes out as 9007199254740992.
            out += ScriptNumberText(value.GetDouble());
            break;
        case rapidjson::kStringType:
            AppendQuoted(out, ViewOf(value));
            break;
        case rapidjson::kArrayType: {
            out += '[';
            bool first = true;
            for (const auto& element : value.GetArray()) {
                if (!first) {
                    out += ',';
                }
                first = false;
                AppendStringified(out, element);
            }
            out += ']';
            break;
        }
        case rapidjson::kObjectType: {
            out += '{';
            bool first = true;
            for (const auto* member : ScriptMemberOrder(value)) {
                if (!first) {
                    out += ',';
                }
                first = false;
                AppendQuoted(out, ViewOf(member->name));
                out += ':';
                AppendStringified(out, member->value);
            }
            out += '}';
            break;
        }
    }
}

void AppendToString(std::string& out, const rapidjson::Value& value) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            out += "null";
            break;
        case rapidjson::kFalseType:
            out += "false";
            break;
        case rapidjson::kTrueType:
            out += "true";
            break;
        case rapidjson::kNumberType:
            out += ScriptNumberText(value.GetDouble());
            break;
        case rapidjson::kStringType:
            out.append(value.GetString(), value.GetStringLength());
            break;
        case rapidjson::kObjectType:
            out += "[object Object]";
            break;
        case rapidjson::kArrayType: {
            // Array#join(","): null elements are empty, nested arrays join the same way.
            bool first = true;
            for (const auto& element : value.GetArray()) {
                if (!first) {
                    out += ',';
                }
                first = false;
                // The comma is already written, so a null still takes up its place: [1,null,2]
                // gives "1,,2".
                if (!element.IsNull()) {
                    AppendToString(out, element);
                }
            }
            break;
        }
    }
}

}  // namespace

// Gets the shortest digits and the decimal exponent from the standard library, then lays them out
// again by the script rules, which differ in where plain notation ends and how exponents are
// written.
std::string ScriptNumberText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    if (value == 0) {
        return "0";  // also -0
    }
    std::string out;
    if (value < 0) {
        out += '-';
        value = -value;
    }
    // Shortest round-trip digits, as "d.ddde±x".
    char buffer[64];
    // With no precision given, to_chars picks the fewest digits that read back as the same double.
    // That is at most 17, so the buffer has room to spare.
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc()) {
        return {};
    }
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const auto ePos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, ePos)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    std::string_view exponentText = scientific.substr(ePos + 1);
    // from_chars accepts a minus but no plus; with the plus left in, it would fail and the
    // exponent would stay 0.
    if (!exponentText.empty() && exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // value = 0.digits × 10^n, with k digits (the terms of Number::toString).
    const int k = static_cast<int>(digits.size());
    // Scientific form has one digit before the point and this form has none, so the exponent grows
    // by one: 123.45 is 1.2345e+02, which gives k = 5 and n = 3.
    const int n = exponent + 1;
    // A whole number, padded with zeros up to its size: 1500 has digits "15" and n = 4, so two
    // zeros follow.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 123.45 with n = 3 splits into "123" and "45".
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00015 is 1.5e-04, so n = -3 puts three zeros between the point and "15".
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // Too large or too small for plain notation: 1e21 has n = 22 and gives "1e+21", while
        // 1.5e-7 has n = -6 and gives "1.5e-7".
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 < 0 ? '-' : '+';
        out += std::to_string(n - 1 < 0 ? 1 - n : n - 1);
    }
    return out;
}

std::string ScriptToString(const rapidjson::Value& value) {
    std::string out;
    AppendToString(out, value);
    return out;
}

std::string ScriptStringify(const rapidjson::Value& value) {
    std::string out;
    AppendStringified(out, value);
    return out;
}

bool IsScriptArrayIndex(std::string_view name, unsigned* index) {
    // Ten characters hold the largest index, 4294967294, and keep the sum below far from overflow.
    // A leading zero is refused, except in "0" itself.
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name.front() == '0')) {
        return false;
    }
    unsigned long long number = 0;
    for (char c : name) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    // 2^32 - 1 is the largest array length, so the largest index is one below it.
    if (number >= 0xFFFFFFFFULL) {
        return false;
    }
    // Written only on success; a refused name leaves the caller's variable untouched.
    if (index != nullptr) {
        *index = static_cast<unsigned>(number);
    }
    return true;
}

}  // namespace corvane::util
