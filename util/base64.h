#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::util {

// RFC 4648 Base64 with padding.
std::string EncodeBase64(std::string_view bytes);

// Strict RFC 4648 decoding (white space ignored, padding required); nullopt for anything
// malformed. Non-zero filler bits before the padding are ignored.
std::optional<std::string> DecodeBase64(std::string_view text);

// The play-address decoder: spaces and CR LF pairs removed, groups of four, a character
// outside the alphabet ends its group (later positions keep the previous group's values),
// and an early end of the last group at position p removes 5 - p bytes from the output,
// at most that group's own three. Never fails. Positions past the end of an unpadded text
// count as 0, so the output then ends in zero bytes: a caller that wants text ends it at
// the first zero byte.
std::string DecodeBase64Text(std::string_view text);

}  // namespace corvane::util
