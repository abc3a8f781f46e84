/*
 * Checks the text helpers on small tables of cases and on inputs of about 10 MB. They cut text
 * between marks, remove duplicate items, replace, trim, encode, count, read numbers and build file
 * names. The tables fix the edge behaviour, such as empty marks, overlaps and broken UTF-8. The
 * large inputs would expose quadratic run time, unbounded output or overflow. The helpers keep no
 * state between calls here, so the tests do not depend on their order.
 */
#include "util/text.h"

#include <climits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/charset.h"

namespace corvane::util {
namespace {

// Large enough that repeated rescanning or copying of the whole text would be plainly noticeable.
const std::size_t kHuge = 10 * 1024 * 1024;

TEST(TextBetween, Cases) {
    struct Case {
        const char* name;
        std::string text, left, right;
        long startPos;
        bool ignoreCase;
        std::string expected;
    };
    // startPos counts characters from 1, and values below 1 mean 1. In 中[x]文[y] position 2 is the
    // first bracket, so "x" is found, while position 3 is already behind it and gives "y". An
    // empty or missing mark gives empty text. Marks may write a double quote as #引号.
    const std::vector<Case> cases = {
        {"plain", "a<b>c", "<", ">", 1, false, "b"},
        {"right is searched after the left", "a]b[c]", "[", "]", 1, false, "c"},
        {"nothing between", "ab", "a", "b", 1, false, ""},
        {"left missing", "abc", "[", "]", 1, false, ""},
        {"right missing", "a[bc", "[", "]", 1, false, ""},
        {"empty left mark", "a[b]", "", "]", 1, false, ""},
        {"empty right mark", "a[b]", "[", "", 1, false, ""},
        {"start 0 counts as 1", "[x][y]", "[", "]", 0, false, "x"},
        {"negative start counts as 1", "[x][y]", "[", "]", -7, false, "x"},
        {"start skips the first mark", "[x][y]", "[", "]", 2, false, "y"},
        {"start counts characters, not bytes", "中[x]文[y]", "[", "]", 3, false, "y"},
        {"start on the mark itself", "中[x]文[y]", "[", "]", 2, false, "x"},
        {"start past the end", "[x]", "[", "]", 4, false, ""},
        {"quote marks in both marks", "<a href=\"/v/1\">", "href=#引号", "#引号", 1, false, "/v/1"},
        {"case is respected by default", "<DIV>x</DIV>", "<div>", "</div>", 1, false, ""},
        {"ignoring case", "<DIV>x</DIV>", "<div>", "</div>", 1, true, "x"},
        {"ignoring case beside multibyte text", "前Title:中文END", "title:", "end", 1, true,
         "中文"},
        {"multibyte marks", "标题《西瓜》尾", "《", "》", 1, false, "西瓜"},
        // "\xB8\xAD" is the tail of 中: a broken mark must not cut a character in two.
        {"broken mark never splits a character", "中x", "\xB8\xAD", "x", 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.startPos, c.ignoreCase), c.expected);
    }
}

TEST(TextBetween, HugeAndBrokenInput) {
    std::string huge(kHuge, 'a');
    EXPECT_EQ(TextBetween(huge, "<", ">"), "");
    // The largest start position must count as past the end without overflowing, even though both
    // the text and the ignore-case path are involved.
    EXPECT_EQ(TextBetween(huge, "a", "b", LONG_MAX, true), "");
    huge += "<tail>";
    // Position kHuge is the last "a", just before the "<", so the mark is still found.
    EXPECT_EQ(TextBetween(huge, "<", ">", static_cast<long>(kHuge)), "tail");
    // A stray byte counts as one character, which makes position 2 the bracket itself, and invalid
    // bytes between the marks are returned unchanged.
    EXPECT_EQ(TextBetween("\xFF[\x80]\xFE", "[", "]", 2), "\x80");
    EXPECT_EQ(TextBetween("", "[", "]"), "");
}

// Unlike TextBetween, the pieces include both marks.
TEST(CollectAllBetween, CutsCardsAndResumesBehindTheLeftMark) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(CollectAllBetween("<c>1</c>x<c>2</c>", "<c>", "</c>"),
              (Pieces{"<c>1</c>", "<c>2</c>"}));
    // A card without its own end runs into the next one, which is still found.
    EXPECT_EQ(CollectAllBetween("<c>1<c>2</c>", "<c>", "</c>"),
              (Pieces{"<c>1<c>2</c>", "<c>2</c>"}));
    // The next search starts after the whole left mark, not one byte into it.
    EXPECT_EQ(CollectAllBetween("aaab", "aa", "b"), (Pieces{"aaab"}));
    // The last card has no end mark behind it and is left out, not returned in part.
    EXPECT_EQ(CollectAllBetween("<c>1</c><c>2", "<c>", "</c>"), (Pieces{"<c>1</c>"}));
    EXPECT_EQ(CollectAllBetween("<C>1</c>", "<c>", "</c>"), Pieces{});
    EXPECT_EQ(CollectAllBetween("", "<c>", "</c>"), Pieces{});
    EXPECT_EQ(CollectAllBetween("<c></c>", "", "</c>"), Pieces{});
    EXPECT_EQ(CollectAllBetween("<c></c>", "<c>", ""), Pieces{});
}

TEST(CollectAllBetween, PageWithoutEndMarksStaysWithinBounds) {
    // Every card runs to the one end mark at the very end: the pieces would add up to
    // about (10 MB)^2 / 2 / 16 bytes if nothing held them back.
    std::string page;
    while (page.size() < kHuge) {
        page += "<c>filler-text.";
    }
    page += "</c>";
    const auto pieces = CollectAllBetween(page, "<c>", "</c>");
    // The typed zero makes accumulate add in size_t; a plain 0 would squeeze the running sum into
    // an int at each step.
    const std::size_t total = std::accumulate(
        pieces.begin(), pieces.end(), std::size_t{0},
        [](std::size_t sum, const std::string& piece) { return sum + piece.size(); });
    ASSERT_FALSE(pieces.empty());
    // The limit on the total must not cut the first piece, which is as long as the page.
    EXPECT_EQ(pieces.front(), page);
    EXPECT_LE(total, page.size() * 4);
}

TEST(DedupeItems, Cases) {
    struct Case {
        std::string text, separator, expected;
    };
    // The first occurrence of an item stays in place and later ones go. "a;;b;;c" splits into a,
    // empty, b, empty, c; the second empty item is a duplicate, which leaves "a;;b;c". A separator
    // at the very end adds no item, so "a;" becomes "a". Items that differ in case are distinct,
    // and an empty separator leaves the text as it is.
    const std::vector<Case> cases = {
        {"a\r\nb\r\na\r\n", "\r\n", "a\r\nb"},
        {"", ";", ""},
        {";", ";", ""},
        {"a;", ";", "a"},
        {";a", ";", ";a"},
        {"a;;b;;c", ";", "a;;b;c"},
        {"A;a;A", ";", "A;a"},
        {"x=1; y=2; x=1; ", "; ", "x=1; y=2"},
        {"作者1\r\n作者2\r\n作者1", "\r\n", "作者1\r\n作者2"},
        {"abc", "", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DedupeItems(c.text, c.separator), c.expected);
    }
}

// Well over a million copies of one item shrink to a single one, without the trailing separator.
TEST(DedupeItems, HugeList) {
    std::string list;
    while (list.size() < kHuge) {
        list += "作者\r\n";
    }
    EXPECT_EQ(DedupeItems(list, "\r\n"), "作者");
}

TEST(ReplaceAll, Cases) {
    struct Case {
        const char* name;
        std::string text, from, to, expected;
    };
    // The scan goes on behind the match in the original text. Removing "ab" from "aabb" therefore
    // leaves "ab", although the two remaining halves form the pattern again. The NUL case passes
    // explicit lengths because a string built from a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {"every occurrence", "a.webp b.webp", ".webp", ".jpg", "a.jpg b.jpg"},
        {"none there", "abc", "x", "y", "abc"},
        {"empty text", "", "a", "b", ""},
        {"empty pattern leaves the text alone", "abc", "", "-", "abc"},
        {"removal", "a\r\nb\r\n", "\r\n", "", "ab"},
        {"at both ends", "xax", "x", "yy", "yyayy"},
        {"left to right, no overlap", "aaa", "aa", "b", "ba"},
        {"a replacement is not searched again", "ab", "a", "aa", "aab"},
        {"a removal does not join a new match", "aabb", "ab", "", "ab"},
        {"pattern longer than the text", "ab", "abc", "x", "ab"},
        {"multibyte", "中文中", "中", "[中]", "[中]文[中]"},
        {"embedded NUL", std::string("a\0b", 3), std::string("\0", 1), "0", "a0b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected);
    }
}

TEST(Trim, Cases) {
    struct Case {
        const char* name;
        std::string text, blanks, expected;
    };
    // The second argument is the set of characters to strip, so their order and repetition at the
    // ends do not matter. Blanks inside the text stay.
    const std::vector<Case> cases = {
        {"both ends", " \ta b\t ", " \t", "a b"},
        {"nothing to trim", "ab", " \t", "ab"},
        {"empty", "", " \t", ""},
        {"only blanks", " \t \t", " \t", ""},
        {"line ends are no blanks by default", "\r\nx\r\n", " \t", "\r\nx\r\n"},
        {"line ends when asked", " \r\nx \n", " \t\r\n", "x"},
        {"one character left", "  x  ", " ", "x"},
        {"no blanks given", " x ", "", " x "},
        {"multibyte text stays whole", " 中文 ", " ", "中文"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Trim(c.text, c.blanks), c.expected);
    }
    // Without a second argument spaces and tabs are stripped, and the spaces around "=" are kept.
    EXPECT_EQ(Trim(" \tkey = value\t"), "key = value");
}

TEST(TextCutting, RandomBytesNeverBreakTheHelpers) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(5);
    std::string junk(kHuge, '\0');
    for (char& c : junk) {
        // Makes at least one byte in eight, on average, a "<", so that there are many short pieces
        // among the invalid UTF-8.
        c = static_cast<char>(random() % 8 == 0 ? '<' : random());
    }
    // With the same mark on both sides, the "<" that closes one piece also opens the next, because
    // the search resumes right behind the left mark.
    const auto pieces = CollectAllBetween(junk, "<", "<");
    EXPECT_FALSE(pieces.empty());
    for (const std::string& piece : pieces) {
        ASSERT_TRUE(piece.starts_with("<") && piece.ends_with("<") && piece.size() >= 2);
    }
    // TextBetween must find the same first piece, less the one-byte mark at either end.
    EXPECT_EQ(TextBetween(junk, "<", "<"), pieces.front().substr(1, pieces.front().size() - 2));
    // Each piece starts at a different "<", so there cannot be more pieces than marks.
    EXPECT_GE(LookAlikeCount(junk, "<"), static_cast<int>(pieces.size()));
    EXPECT_EQ(PercentEncodeAll(junk).size(), junk.size() * 3);
    EXPECT_TRUE(IsValidUtf8(SafeFileNameComponent(junk)));
}

// Letters and digits are encoded too, unlike in ordinary URL encoding. A byte becomes "%" and two
// uppercase hex digits, so the output is three times as long and 王, with three bytes, takes nine
// characters.
TEST(PercentEncodeAll, EveryByteIsEncoded) {
    EXPECT_EQ(PercentEncodeAll("ab"), "%61%62");
    EXPECT_EQ(PercentEncodeAll("a b/9"), "%61%20%62%2F%39");
    EXPECT_EQ(PercentEncodeAll("王者"), "%E7%8E%8B%E8%80%85");
    EXPECT_EQ(PercentEncodeAll(std::string("\0\xFF", 2)), "%00%FF");
    EXPECT_EQ(PercentEncodeAll(""), "");
}

TEST(LookAlikeCount, Cases) {
    struct Case {
        std::string page, title;
        int expected;
    };
    // Matches ignore case and do not overlap: "aaaa" holds "aa" twice, "aaa" once. An empty title
    // counts as 0, not as a match at each position.
    const std::vector<Case> cases = {
        {"Hello hello HELLO", "hello", 3},
        {"aaaa", "aa", 2},
        {"aaa", "aa", 1},
        {"标题abc标题ABC", "标题Abc", 2},
        {"xyz", "q", 0},
        {"", "x", 0},
        {"x", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page + " / " + c.title);
        EXPECT_EQ(LookAlikeCount(c.page, c.title), c.expected);
    }
    EXPECT_EQ(LookAlikeCount(std::string(kHuge, 'a'), "a"), static_cast<int>(kHuge));
}

TEST(LeadingInteger, Cases) {
    struct Case {
        std::string text;
        long long expected;
    };
    // Reading stops at the first character that is not a digit, so a leading space or sign gives
    // 0. Values above LLONG_MAX are held at LLONG_MAX instead of wrapping, which also covers the
    // text of ten million nines below.
    const std::vector<Case> cases = {
        {"800M", 800},
        {"", 0},
        {"M800", 0},
        {" 12", 0},
        {"-5", 0},
        {"007", 7},
        {"3000", 3000},
        {"9223372036854775807", LLONG_MAX},
        {"9223372036854775808", LLONG_MAX},
        {"99999999999999999999999999", LLONG_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LeadingInteger(c.text), c.expected);
    }
    EXPECT_EQ(LeadingInteger(std::string(kHuge, '9')), LLONG_MAX);
}

TEST(FileNameDateTime, TrailingZeroTimePartsAreLeftOut) {
    struct Case {
        int hour, minute, second;
        std::string expected;
    };
    // Zero parts are dropped from the end, seconds first, and stop at the first part that is not
    // zero. With 0:00:05 the hour and minute therefore stay, while midnight leaves the date alone.
    // Numbers are not padded.
    const std::vector<Case> cases = {
        {9, 7, 5, "2024年3月5日9时7分5秒"},
        {9, 7, 0, "2024年3月5日9时7分"},
        {9, 0, 0, "2024年3月5日9时"},
        {0, 0, 0, "2024年3月5日"},
        {0, 7, 0, "2024年3月5日0时7分"},
        {0, 0, 5, "2024年3月5日0时0分5秒"},
        {23, 59, 59, "2024年3月5日23时59分59秒"},
    };
    for (const Case& c : cases) {
        std::tm time{};
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
        time.tm_year = 124;
        time.tm_mon = 2;
        time.tm_mday = 5;
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        EXPECT_EQ(FileNameDateTime(time), c.expected);
    }
    std::tm lastDay{};
    lastDay.tm_year = 99;
    lastDay.tm_mon = 11;
    lastDay.tm_mday = 31;
    EXPECT_EQ(FileNameDateTime(lastDay), "1999年12月31日");
}

TEST(SafeFileNameComponent, Cases) {
    struct Case {
        std::string name, expected;
    };
    // Separators, reserved characters and control characters turn into "_" one for one. The two
    // bytes of U+0085 are one character and give one "_", while three invalid bytes give three.
    // Trailing dots and spaces go, and a name with nothing left becomes "_". Windows device names
    // get a "_" in front, whatever their case and even with an extension; COM0 and "console" are
    // not device names.
    const std::vector<Case> cases = {
        {"西瓜视频 标题", "西瓜视频 标题"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {" . ", "_"},
        {"name. ", "name"},
        {"a\tb\x01\x7F", "a_b__"},
        {"a\xC2\x85z", "a_z"},
        {"a\xFF\xE4\xB8z", "a___z"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Com1", "_Com1"},
        {"COM0", "COM0"},
        {"console", "console"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeFileNameComponent(c.name), c.expected);
    }
}

TEST(SafeFileNameComponent, LongNamesAreCutAtAWholeCharacter) {
    std::string name;
    for (int i = 0; i < 100; ++i) {
        name += "中";
    }
    const std::string safe = SafeFileNameComponent(name);
    // The limit is 200 bytes and 中 takes three, so 66 characters make 198 bytes and a 67th would
    // reach 201.
    EXPECT_EQ(safe.size(), 198u);
    EXPECT_TRUE(IsValidUtf8(safe));
    EXPECT_EQ(SafeFileNameComponent(std::string(kHuge, 'x')), std::string(200, 'x'));
    EXPECT_EQ(SafeFileNameComponent(std::string(kHuge, '/')), std::string(200, '_'));
}

TEST(Utf8Prefix, CutsOnlyBetweenCharacters) {
    struct Case {
        std::string_view text;
        std::size_t characters;
        std::string_view prefix;
    };
    // The limit counts characters, not bytes, so the four-byte emoji counts once. A count beyond
    // the end returns the whole text. The emoji literal is split so that "b" is not read as part
    // of the hex escape.
    const Case cases[] = {
        {"", 3, ""},
        {"abc", 2, "ab"},
        {"abc", 9, "abc"},
        {"标题x", 1, "标"},
        {"标题x", 2, "标题"},
        {"\xE6\xA0x", 1, "\xE6"},  // a broken sequence: each byte a character
        {"a\xF0\x9F\x98\x80"
         "b",
         2, "a\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Prefix(c.text, c.characters), c.prefix) << c.text;
    }
}

}  // namespace
}  // namespace corvane::util
