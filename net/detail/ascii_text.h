#pragma once

#include <string>
#include <string_view>
#include <vector>

// ASCII case-insensitive searching and splitting for header texts. Header names and the
// probes the mechanisms look for are ASCII, so folding only A-Z keeps UTF-8 intact.
namespace corvane::net::detail {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
// Position of the first `needle` in `haystack` ignoring case, or npos.
size_t FindIgnoreCase(std::string_view haystack, std::string_view needle);
inline bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle) {
    return FindIgnoreCase(haystack, needle) != std::string_view::npos;
}
// `text` with every occurrence of `needle` (any case) removed.
std::string RemoveAllIgnoreCase(std::string_view text, std::string_view needle);
std::string ToLowerAscii(std::string_view text);
// Splits at every `separator`; "" gives no pieces, an empty piece between two separators is
// kept, and a separator at the very end yields no empty last piece.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator);
// Splits at every byte that is one of `separators`; empty pieces are left out, so CR LF,
// a lone LF and runs of blanks all separate alike.
std::vector<std::string_view> SplitAtAnyOf(std::string_view text, std::string_view separators);

}  // namespace corvane::net::detail
