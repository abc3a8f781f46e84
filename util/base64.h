#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::util {

// RFC 4648 Base64 with padding.
std::string EncodeBase64(std::string_view bytes);

// Strict RFC 4648 decoding (white space ignored); nullopt for anything malformed.
std::optional<std::string> DecodeBase64(std::string_view text);

// The play-address decoder: spaces and CR LF pairs removed, groups of four, a character
// outside the alphabet ends its group (later positions keep the previous group's values),
// and an early end removes 5 - p bytes from the output. Never fails.
std::string DecodeBase64Text(std::string_view text);

}  // namespace corvane::util
