#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Conversions between the program's UTF-8 text and outside encodings, through iconv.
namespace corvane::util {

bool IsValidUtf8(std::string_view text);

// `text` with every byte that does not belong to a well-formed sequence replaced by
// U+FFFD; well-formed text comes back unchanged.
std::string MakeValidUtf8(std::string_view text);

// UTF-8 → GBK (code page 936); a character without a GBK form becomes "?".
std::string Utf8ToGbk(std::string_view utf8);

// GBK → UTF-8; an invalid byte sequence becomes "?".
std::string GbkToUtf8(std::string_view gbk);

// Converts `text` from the encoding named `fromCharset` (any iconv name: "utf-8", "GBK",
// "big5", ...) to UTF-8. nullopt when iconv does not know the name.
std::optional<std::string> ToUtf8From(std::string_view text, std::string_view fromCharset);

// Length of the UTF-8 text once written in GBK, in bytes.
std::size_t GbkByteLength(std::string_view utf8);

// The longest prefix of `utf8` of at most `maxBytes` bytes that ends on a whole character.
std::string_view CutAtCharacter(std::string_view utf8, std::size_t maxBytes);

}  // namespace corvane::util
