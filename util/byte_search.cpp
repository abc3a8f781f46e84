#include "util/detail/byte_search.h"

#include <algorithm>
#include <cstring>

#include "util/detail/utf8.h"

namespace corvane::util::detail {

namespace {

constexpr auto npos = std::string_view::npos;

// Short marks ("</p>", "\"") mostly end a field a few bytes further on: scanning for their
// first byte is cheaper there than building a pair table.
constexpr std::size_t kPairSearchMinimum = 8;
// Building the table costs a step per tail byte, paid again by every one-shot search;
// beyond this the longer moves no longer make up for it.
constexpr std::size_t kMaxTail = 32;

template <bool kFold>
unsigned char Byte(char c) {
    return static_cast<unsigned char>(kFold ? FoldAscii(c) : c);
}

template <bool kFold>
std::uint8_t PairHash(const char* second) {
    return static_cast<std::uint8_t>((Byte<kFold>(second[0]) - (Byte<kFold>(second[-1]) << 3)) &
                                     0xFF);
}

template <bool kFold>
std::size_t BuildPairTable(std::string_view tail, std::array<std::uint8_t, 256>& table) {
    // Locals only: stores into the byte table may alias any char, members included.
    const char* data = tail.data();
    const std::size_t last = tail.size() - 1;
    std::uint8_t* slots = table.data();
    for (std::size_t i = 1; i < last; ++i) {
        slots[PairHash<kFold>(data + i)] = static_cast<std::uint8_t>(i);
    }
    // The next place where the end pair could line up again, before it is marked as the end.
    const std::uint8_t endHash = PairHash<kFold>(data + last);
    const std::size_t mismatchShift = last - slots[endHash];
    slots[endHash] = static_cast<std::uint8_t>(last);
    return mismatchShift;
}

}  // namespace

ByteSearcher::ByteSearcher(std::string_view needle, bool ignoreAsciiCase)
    : needle_(needle), ignoreCase_(ignoreAsciiCase) {
    if (needle_.size() < kPairSearchMinimum) {
        return;
    }
    tail_ = needle_.substr(needle_.size() - std::min(needle_.size(), kMaxTail));
    mismatchShift_ = ignoreCase_ ? BuildPairTable<true>(tail_, lastPairAt_)
                                 : BuildPairTable<false>(tail_, lastPairAt_);
}

bool ByteSearcher::EqualAt(const char* at, std::string_view part) const {
    if (!ignoreCase_) {
        return std::memcmp(at, part.data(), part.size()) == 0;
    }
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (FoldAscii(at[i]) != FoldAscii(part[i])) {
            return false;
        }
    }
    return true;
}

std::size_t ByteSearcher::FindShort(std::string_view haystack, std::size_t from) const {
    const std::size_t last = haystack.size() - needle_.size();
    if (!ignoreCase_) {
        for (std::size_t pos = from; pos <= last;) {
            const void* hit = std::memchr(haystack.data() + pos, needle_[0], last - pos + 1);
            if (hit == nullptr) {
                return npos;
            }
            pos = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
            if (EqualAt(haystack.data() + pos, needle_)) {
                return pos;
            }
            ++pos;
        }
        return npos;
    }
    for (std::size_t pos = from; pos <= last; ++pos) {
        if (EqualAt(haystack.data() + pos, needle_)) {
            return pos;
        }
    }
    return npos;
}

template <bool kFold>
std::size_t ByteSearcher::FindTail(std::string_view haystack, std::size_t from) const {
    const std::size_t last = tail_.size() - 1;
    if (from > haystack.size() || haystack.size() - from < tail_.size()) {
        return npos;
    }
    const char* data = haystack.data();
    const std::size_t lastStart = haystack.size() - tail_.size();
    for (std::size_t pos = from; pos <= lastStart;) {
        const std::size_t at = lastPairAt_[PairHash<kFold>(data + pos + last)];
        // The common case on its own: a pair absent from the needle moves the window by a
        // fixed amount, so the next load does not wait for this one and the loop runs ahead.
        if (at == 0) {
            pos += last;
            continue;
        }
        if (at < last) {
            pos += last - at;
            continue;
        }
        if (EqualAt(data + pos, tail_)) {
            return pos;
        }
        pos += mismatchShift_;
    }
    return npos;
}

std::size_t ByteSearcher::Find(std::string_view haystack, std::size_t from) const {
    const std::size_t length = needle_.size();
    if (length == 0 || from > haystack.size() || haystack.size() - from < length) {
        return npos;
    }
    if (length < kPairSearchMinimum) {
        return FindShort(haystack, from);
    }
    const std::size_t head = length - tail_.size();
    const std::string_view before = needle_.substr(0, head);
    for (std::size_t pos = from;;) {
        const std::size_t tailAt = ignoreCase_ ? FindTail<true>(haystack, pos + head)
                                               : FindTail<false>(haystack, pos + head);
        if (tailAt == npos) {
            return npos;
        }
        const std::size_t start = tailAt - head;
        if (head == 0 || EqualAt(haystack.data() + start, before)) {
            return start;
        }
        pos = start + 1;
    }
}

std::size_t ByteSearcher::FindAtCharacter(std::string_view haystack, std::size_t from) const {
    // A well-formed needle found in well-formed text always covers whole characters;
    // the check matters for broken needles or texts.
    for (std::size_t pos = Find(haystack, from); pos != npos; pos = Find(haystack, pos + 1)) {
        if (IsCharacterStart(haystack, pos) && IsCharacterStart(haystack, pos + size())) {
            return pos;
        }
    }
    return npos;
}

}  // namespace corvane::util::detail
