/*
 * Cuts, searches and converts UTF-8 text for callers that pass views and mostly get new strings
 * back. Searches for marks and titles go through a shared byte searcher that can ignore case,
 * while splitting, replacing and trimming compare exact bytes. The functions keep no state between
 * calls, but the trimmed and shortened views point into the caller's text and must not outlive it.
 */
#include "util/text.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "util/detail/byte_search.h"
#include "util/detail/quote_marks.h"
#include "util/detail/utf8.h"

namespace corvane::util {

namespace {

using detail::ByteSearcher;
constexpr auto npos = std::string_view::npos;

// Cards of a sound page never overlap, so their total is at most the page itself; only a
// page whose end markers are missing makes every later card run to the same far end.
constexpr std::size_t kCollectedBytesPerTextByte = 4;
constexpr std::size_t kCollectedBytesFloor = std::size_t{1} << 20;

}  // namespace

std::string TextBetween(std::string_view text, std::string_view leftMark,
                        std::string_view rightMark, long startPos, bool ignoreCase) {
    std::string leftStorage;
    std::string rightStorage;
    const std::string_view left = detail::WithQuoteMarks(leftMark, leftStorage);
    const std::string_view right = detail::WithQuoteMarks(rightMark, rightStorage);
    // Position 1 skips nothing. Values below 1 are sorted out before the subtraction, which could
    // overflow for the lowest long.
    const auto skip = static_cast<unsigned long>(startPos < 1 ? 0 : startPos - 1);
    const std::size_t from = detail::AdvanceCharacters(text, 0, skip);
    const std::size_t leftAt = ByteSearcher(left, ignoreCase).FindAtCharacter(text, from);
    if (leftAt == npos) {
        return {};
    }
    // The right mark is searched for behind the left one, so both may be the same text, such as a
    // double quote.
    const std::size_t begin = leftAt + left.size();
    const std::size_t rightAt = ByteSearcher(right, ignoreCase).FindAtCharacter(text, begin);
    if (rightAt == npos) {
        return {};
    }
    return std::string(text.substr(begin, rightAt - begin));
}

std::vector<std::string> CollectAllBetween(std::string_view text, std::string_view left,
                                           std::string_view right) {
    std::vector<std::string> pieces;
    const ByteSearcher leftSearch(left);
    const ByteSearcher rightSearch(right);
    const std::size_t budget =
        std::max(text.size() * kCollectedBytesPerTextByte, kCollectedBytesFloor);
    std::size_t collected = 0;
    // The first right mark at or after a start stays the answer for every later start up
    // to it, so a far-away right mark is searched for once, not once per card.
    std::size_t rightAt = npos;
    for (std::size_t from = 0;;) {
        const std::size_t leftAt = leftSearch.FindAtCharacter(text, from);
        if (leftAt == npos) {
            break;
        }
        const std::size_t inner = leftAt + left.size();
        // The remembered right mark is stale once it lies before the new card's inner text.
        if (rightAt == npos || rightAt < inner) {
            rightAt = rightSearch.FindAtCharacter(text, inner);
        }
        if (rightAt == npos) {
            break;
        }
        const std::size_t length = rightAt + right.size() - leftAt;
        // Tested before the piece is copied, so the total never passes the budget.
        if (collected + length > budget) {
            break;
        }
        collected += length;
        pieces.emplace_back(text.substr(leftAt, length));
        // Going on behind the left mark, not the right one, lets an inner left mark start its own
        // run: "[a[b]" gives "[a[b]" and "[b]".
        from = inner;
    }
    return pieces;
}

std::string DedupeItems(std::string_view text, std::string_view separator) {
    // An empty separator would match at every position without moving on, and the loop below would
    // never end.
    if (separator.empty()) {
        return std::string(text);
    }
    std::unordered_set<std::string_view> seen;
    std::string out;
    out.reserve(text.size());
    // An empty piece between two separators is an item; nothing after the last one is.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find(separator, pos);
        const std::string_view item = text.substr(pos, end == npos ? npos : end - pos);
        if (seen.insert(item).second) {
            // Counts items instead of testing whether the output is empty, because the first item
            // may itself be empty: ",a" split at "," must stay ",a".
            if (seen.size() > 1) {
                out += separator;
            }
            out += item;
        }
        if (end == npos) {
            break;
        }
        pos = end + separator.size();
    }
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = text.find(from); at != npos; at = text.find(from)) {
        result.append(text.substr(0, at));
        result.append(to);
        // Dropping everything up to the end of the match keeps replacements out of later searches:
        // "aaa" with "aa" replaced by "b" gives "ba".
        text.remove_prefix(at + from.size());
    }
    result.append(text);
    return result;
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == npos) {
        return {};
    }
    // A byte that is no blank exists at this point, so the search from the end finds one too.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string PercentEncodeAll(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Unsigned, so that the shift gives a table index from 0 to 15; byte 0xE4 becomes "%E4".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

int LookAlikeCount(std::string_view page, std::string_view title) {
    if (page.empty() || title.empty()) {
        return 0;
    }
    const ByteSearcher search(title, true);
    int count = 0;
    // Steps over the whole title, so "aa" counts twice in "aaaa", not three times.
    for (std::size_t pos = search.FindAtCharacter(page); pos != npos && count < INT_MAX;
         pos = search.FindAtCharacter(page, pos + title.size())) {
        ++count;
    }
    return count;
}

long long LeadingInteger(std::string_view text) {
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const int digit = c - '0';
        // Tested before multiplying, as signed overflow is undefined; the division rounds down, so
        // a value that passes still fits with its new digit.
        if (value > (LLONG_MAX - digit) / 10) {
            return LLONG_MAX;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxCharacters) {
    return text.substr(0, detail::AdvanceCharacters(text, 0, maxCharacters));
}

}  // namespace corvane::util
