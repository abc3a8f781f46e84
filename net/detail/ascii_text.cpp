/*
 * Compares, searches, strips and splits text byte by byte, with Fold as the one place that decides
 * which letters count as equal. The split functions return views into the caller's text, so that
 * text must outlive the pieces, while the functions returning std::string hand out copies.
 */
#include "net/detail/ascii_text.h"

#include <algorithm>

namespace corvane::net::detail {

namespace {
constexpr char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Fold(x) == Fold(y); });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

size_t FindIgnoreCase(std::string_view haystack, std::string_view needle) {
    const auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                   [](char x, char y) { return Fold(x) == Fold(y); });
    // An empty needle is found at 0, which in an empty haystack is also end(), so only a non-empty
    // needle can mean a miss.
    if (found == haystack.end() && !needle.empty()) {
        return std::string_view::npos;
    }
    return static_cast<size_t>(found - haystack.begin());
}

std::string RemoveAllIgnoreCase(std::string_view text, std::string_view needle) {
    // An empty needle would match at 0 for ever without shortening the text, so the loop below
    // would not end.
    if (needle.empty()) {
        return std::string(text);
    }
    std::string result;
    for (size_t at = FindIgnoreCase(text, needle); at != std::string_view::npos;
         at = FindIgnoreCase(text, needle)) {
        result.append(text.substr(0, at));
        // The search goes on behind the match, so text that a removal brings together is not
        // examined again: taking "ab" out of "aabb" leaves "ab".
        text.remove_prefix(at + needle.size());
    }
    result.append(text);
    return result;
}

std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), Fold);
    return lower;
}

std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        // The separator must not be empty, as it would match at 0 and never shorten the text.
        const size_t at = text.find(separator);
        if (at == std::string_view::npos) {
            pieces.push_back(text);
            break;
        }
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    return pieces;
}

std::vector<std::string_view> SplitAtAnyOf(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start < text.size()) {
        // With no separator left find_first_of gives npos, and the min turns that into the text's
        // end, so the last piece is kept.
        const size_t end = std::min(text.find_first_of(separators, start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

}  // namespace corvane::net::detail
