#include "util/base64.h"

#include <array>
#include <cstdint>

namespace corvane::util {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> MakeValues() {
    std::array<int, 256> values{};
    values.fill(kNotInAlphabet);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    return values;
}
constexpr std::array<int, 256> kValues = MakeValues();

int ValueOf(char c) {
    return kValues[static_cast<unsigned char>(c)];
}

bool IsBase64Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Blanks and CR LF pairs go; a lone CR or LF stays and ends its group like any other
// character outside the alphabet.
std::string WithoutBlanksAndLineBreaks(std::string_view text) {
    std::string withoutBlanks;
    withoutBlanks.reserve(text.size());
    for (const char c : text) {
        if (c != ' ') {
            withoutBlanks += c;
        }
    }
    std::string out;
    out.reserve(withoutBlanks.size());
    for (std::size_t i = 0; i < withoutBlanks.size(); ++i) {
        if (withoutBlanks[i] == '\r' && i + 1 < withoutBlanks.size() &&
            withoutBlanks[i + 1] == '\n') {
            ++i;
            continue;
        }
        out += withoutBlanks[i];
    }
    return out;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t group = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (!IsBase64Space(c)) {
            compact += c;
        }
    }
    if (compact.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(compact.size() / 4 * 3);
    for (std::size_t g = 0; g < compact.size(); g += 4) {
        const bool last = g + 4 == compact.size();
        // Padding only at the very end: "xx==" or "xxx=".
        std::size_t padding = 0;
        if (last && compact[g + 3] == '=') {
            padding = compact[g + 2] == '=' ? 2 : 1;
        }
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int value = k >= 4 - padding ? 0 : ValueOf(compact[g + k]);
            if (value == kNotInAlphabet) {
                return std::nullopt;
            }
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        out += static_cast<char>(group >> 16 & 0xFF);
        if (padding < 2) {
            out += static_cast<char>(group >> 8 & 0xFF);
        }
        if (padding < 1) {
            out += static_cast<char>(group & 0xFF);
        }
    }
    return out;
}

std::string DecodeBase64Text(std::string_view text) {
    const std::string compact = WithoutBlanksAndLineBreaks(text);
    const std::size_t groups = (compact.size() + 3) / 4;
    std::string out;
    out.reserve(groups * 3);
    // Values outlive their group: a group cut short keeps the previous group's values in
    // the positions it did not reach.
    std::array<std::uint32_t, 4> s{};
    std::size_t endedAt = 0;  // position (1 to 4) where the last group ended early, or 0
    for (std::size_t g = 0; g < groups; ++g) {
        endedAt = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t i = g * 4 + k;
            if (i >= compact.size()) {
                s[k] = 0;
                continue;
            }
            const int value = ValueOf(compact[i]);
            if (value == kNotInAlphabet) {
                endedAt = k + 1;
                break;
            }
            s[k] = static_cast<std::uint32_t>(value);
        }
        out += static_cast<char>((s[0] * 4 + s[1] / 16) % 256);
        out += static_cast<char>((s[1] * 16 + s[2] / 4) % 256);
        out += static_cast<char>((s[2] * 64 + s[3]) % 256);
    }
    if (endedAt != 0) {
        // 5 - p bytes are the group's own filler; a group that ended at its first or
        // second character has no byte of its own, and earlier groups' bytes stay.
        const std::size_t remove = std::min<std::size_t>(5 - endedAt, 3);
        out.resize(out.size() - remove);
    }
    return out;
}

}  // namespace corvane::util
