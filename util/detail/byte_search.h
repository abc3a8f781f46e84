#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane::util::detail {

inline char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// A substring searcher for one needle, built once and used for many searches: card
// cutting runs the same two markers over a whole page. Case folding, when asked for,
// covers ASCII letters only, so a multibyte sequence is never folded into another.
//
// Horspool's algorithm over pairs of bytes: a window is moved on by how far the pair at
// its end lies from the needle's end. Pairs are far rarer than single bytes in HTML,
// where every letter of a marker also fills the text around it, so the moves are long.
class ByteSearcher {
public:
    // `needle` must outlive the searcher.
    explicit ByteSearcher(std::string_view needle, bool ignoreAsciiCase = false);

    // Offset of the first occurrence at or after `from`, or npos. An empty needle is
    // never found.
    std::size_t Find(std::string_view haystack, std::size_t from = 0) const;

    // As Find, but only occurrences that begin and end on whole characters of `haystack`.
    std::size_t FindAtCharacter(std::string_view haystack, std::size_t from = 0) const;

    std::size_t size() const { return needle_.size(); }

private:
    template <bool kFold>
    std::size_t FindTail(std::string_view haystack, std::size_t from) const;
    std::size_t FindShort(std::string_view haystack, std::size_t from) const;
    bool EqualAt(const char* at, std::string_view part) const;

    std::string_view needle_;
    // The last bytes of the needle (at most 32, which keeps building cheap for one-shot
    // searches); a longer needle is found by its tail and then compared in full.
    std::string_view tail_;
    bool ignoreCase_;
    // For each pair hash: the largest index i (1 to tail size - 1) at which the tail's
    // pair (i - 1, i) has that hash, or 0.
    std::array<std::uint8_t, 256> lastPairAt_{};
    // How far a window moves when its end pair matches the tail's end but the tail does not.
    std::size_t mismatchShift_ = 1;
};

}  // namespace corvane::util::detail
