#pragma once

#include <cstddef>
#include <string_view>

// Stepping through UTF-8 text one character at a time. A byte that does not start a
// well-formed sequence (stray continuation byte, overlong form, surrogate, truncated
// sequence) counts as a character of its own, so broken text is walked, never split or
// overrun.
namespace corvane::util::detail {

inline bool IsContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length (1 to 4) of the well-formed sequence starting at `pos`, or 0 when there is none.
inline std::size_t WellFormedSequenceLength(std::string_view text, std::size_t pos) {
    const std::size_t left = text.size() - pos;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        return 1;
    }
    // Bounds of the second byte narrow for the leads whose forms would be overlong,
    // surrogates or above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuationByte(at(i))) {
            return 0;
        }
    }
    return length;
}

// Bytes of the character at `pos` (< text.size()): the well-formed sequence, or one byte.
inline std::size_t CharacterLength(std::string_view text, std::size_t pos) {
    const std::size_t length = WellFormedSequenceLength(text, pos);
    return length == 0 ? 1 : length;
}

// True when `pos` starts a character as CharacterLength walks the text: not inside a
// well-formed sequence that begins before it.
inline bool IsCharacterStart(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || !IsContinuationByte(static_cast<unsigned char>(text[pos]))) {
        return true;
    }
    for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
        const std::size_t start = pos - back;
        if (!IsContinuationByte(static_cast<unsigned char>(text[start]))) {
            return WellFormedSequenceLength(text, start) <= back;
        }
    }
    return true;
}

// Byte offset of the character `count` characters after `pos`, or text.size() when the
// text ends first.
inline std::size_t AdvanceCharacters(std::string_view text, std::size_t pos, std::size_t count) {
    while (count > 0 && pos < text.size()) {
        pos += CharacterLength(text, pos);
        --count;
    }
    return pos < text.size() ? pos : text.size();
}

// Bytes of the line end at `pos` as "." and the line anchors see it ("\n", "\r", U+2028,
// U+2029); 0 when the character there is not one.
inline std::size_t LineTerminatorLength(std::string_view text, std::size_t pos) {
    const char c = text[pos];
    if (c == '\n' || c == '\r') {
        return 1;
    }
    if (c == '\xE2' && pos + 2 < text.size() && text[pos + 1] == '\x80' &&
        (text[pos + 2] == '\xA8' || text[pos + 2] == '\xA9')) {
        return 3;
    }
    return 0;
}

}  // namespace corvane::util::detail
