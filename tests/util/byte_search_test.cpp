/*
 * Checks a prepared substring searcher, with and without ASCII case folding, against
 * std::string::find. A searcher is built once from its needle and then asked for the first hit at
 * or after a byte position, with npos for none. Random texts compare the two searches from many
 * starting points. Fixed cases cover what the comparison leaves out, such as the empty needle and
 * hits that would split a UTF-8 character.
 */
#include "util/detail/byte_search.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace corvane::util::detail {
namespace {

// Folding replaces bytes one for one, so positions in the folded text are also positions in the
// original. That lets an exact search over folded copies predict a search that ignores case.
std::string Folded(std::string text) {
    for (char& c : text) {
        c = FoldAscii(c);
    }
    return text;
}

// Every hit of the searcher against the standard library's search, over texts made of a
// few fragments so that near-misses and repeats are common; needles of every length
// class, including those longer than the searcher's tail.
TEST(ByteSearcher, FindsWhatStringFindFinds) {
    const std::string fragments[] = {"<", "/", "div", "DIV", ">", "</div>",
                                     "a", "A", "ab",  "中",  " "};
    std::mt19937 random(99);
    const auto make = [&](int pieces) {
        std::string text;
        for (int i = 0; i < pieces; ++i) {
            text += fragments[random() % std::size(fragments)];
        }
        return text;
    };
    for (int round = 0; round < 4000; ++round) {
        const std::string haystack = make(static_cast<int>(random() % 120));
        // The needle has at least one fragment, as an empty one would break the comparison:
        // std::string::find finds it at the start position, the searcher never. Every tenth round
        // allows up to 40 fragments instead of 6.
        std::string needle = make(1 + static_cast<int>(random() % (round % 10 == 0 ? 40 : 6)));
        if (random() % 3 == 0 && haystack.size() > 4) {
            // A needle cut from the haystack is sure to have a hit. The cut goes by bytes, so it
            // may start or end inside 中.
            const std::size_t at = random() % (haystack.size() - 1);
            needle = haystack.substr(at, 1 + random() % (haystack.size() - at));
        }
        const bool fold = random() % 2 == 0;
        const ByteSearcher searcher(needle, fold);
        const std::string text = fold ? Folded(haystack) : haystack;
        const std::string wanted = fold ? Folded(needle) : needle;
        for (std::size_t from = 0; from <= haystack.size(); from += 1 + random() % 7) {
            // The searcher gets the haystack unfolded, since folding is its own job; the folded
            // copies serve std::string::find.
            ASSERT_EQ(searcher.Find(haystack, from), text.find(wanted, from))
                << "needle '" << needle << "' in '" << haystack << "' from " << from
                << (fold ? " ignoring case" : "");
        }
    }
}

TEST(ByteSearcher, EdgeCases) {
    EXPECT_EQ(ByteSearcher("").Find("abc"), std::string::npos);
    EXPECT_EQ(ByteSearcher("abc").Find(""), std::string::npos);
    EXPECT_EQ(ByteSearcher("abc").Find("abc", 1), std::string::npos);
    EXPECT_EQ(ByteSearcher("abc").Find("abc", 99), std::string::npos);
    EXPECT_EQ(ByteSearcher("abcd").Find("xxabcd"), 2u);
    const std::string longNeedle = std::string(300, 'x') + "y";
    // The needle has 301 bytes and its "y" can meet the haystack's at index 400 alone, so the hit
    // starts at 100.
    EXPECT_EQ(ByteSearcher(longNeedle).Find(std::string(400, 'x') + "y"), 100u);
    EXPECT_EQ(ByteSearcher(longNeedle).Find(std::string(400, 'x')), std::string::npos);
    // Found only on whole characters: "\xB8\xAD" is the tail of 中.
    EXPECT_EQ(ByteSearcher("\xB8\xAD").Find("中"), 1u);
    EXPECT_EQ(ByteSearcher("\xB8\xAD").FindAtCharacter("中"), std::string::npos);
    // 中 is E4 B8 AD: this needle starts on the character but ends inside it, which is refused too.
    // The stray B8 in the next check belongs to no whole character and is found.
    EXPECT_EQ(ByteSearcher("\xE4\xB8").FindAtCharacter("中"), std::string::npos);
    EXPECT_EQ(ByteSearcher("\xB8").FindAtCharacter("a\xB8"), 1u);
}

}  // namespace
}  // namespace corvane::util::detail
