#include "browser/detail/url_pattern.h"

#include <cstddef>
#include <optional>
#include <string>

namespace corvane::browser::detail {

namespace {

bool IsWildcard(char c) {
    return c == '*' || c == '?';
}

// The index after the character that starts at `at`: characters are counted as the
// browser counts them, whole UTF-8 sequences and not bytes.
std::size_t NextCharacter(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        ++at;
    }
    return at;
}

// One step of a pattern: a run of wildcards, then the plain text up to the next one.
struct Piece {
    std::optional<std::size_t> reach;  // how many characters the wildcards may skip; none: any
    std::string text;                  // with its escapes resolved
};

// Reads the piece that starts at `at` and moves `at` past it.
Piece ReadPiece(std::string_view pattern, std::size_t& at) {
    Piece piece;
    std::size_t questionMarks = 0;
    bool anyText = false;
    for (; at < pattern.size() && IsWildcard(pattern[at]); ++at) {
        if (pattern[at] == '*') {
            anyText = true;
        } else {
            ++questionMarks;
        }
    }
    if (!anyText) {
        piece.reach = questionMarks;
    }
    while (at < pattern.size() && !IsWildcard(pattern[at])) {
        if (pattern[at] == '\\') {
            // The escaped character is plain text whatever it is; a lone '\' at the end
            // stands for nothing.
            ++at;
            if (at == pattern.size()) {
                break;
            }
        }
        piece.text.push_back(pattern[at]);
        ++at;
    }
    return piece;
}

}  // namespace

bool MatchesUrlPattern(std::string_view pattern, std::string_view url) {
    std::size_t inPattern = 0;
    std::size_t inUrl = 0;
    // Each piece's text is taken at the first place the wildcards before it can reach,
    // without going back to try a later one: that is how the browser matches, and for
    // '*' it loses nothing. The last piece must end where the address ends.
    do {
        const auto piece = ReadPiece(pattern, inPattern);
        const bool last = inPattern == pattern.size();
        std::size_t start = inUrl;
        std::size_t skipped = 0;
        for (;;) {
            const auto rest = url.substr(start);
            const bool fits = last ? rest == piece.text : rest.starts_with(piece.text);
            if (fits) {
                inUrl = start + piece.text.size();
                break;
            }
            if (start >= url.size() || (piece.reach && skipped == *piece.reach)) {
                return false;
            }
            start = NextCharacter(url, start);
            ++skipped;
        }
    } while (inPattern < pattern.size());
    return true;
}

}  // namespace corvane::browser::detail
