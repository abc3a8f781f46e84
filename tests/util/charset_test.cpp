/*
 * Checks conversions between UTF-8 and other charsets, and the helpers that validate, repair,
 * measure and cut text. Broken or unmappable input does not make the GBK conversions fail: they
 * put question marks in its place, while the UTF-8 repair uses U+FFFD. Conversion from a named
 * charset returns no value when the name is not accepted. Large and random inputs close the tests,
 * checking sizes and that the results are valid UTF-8.
 */
#include "util/charset.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";  // 中文 in GBK

TEST(Utf8, Validity) {
    for (const char* valid : {"", "abc", "中文", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) {
        SCOPED_TRACE(valid);
        EXPECT_TRUE(IsValidUtf8(valid));
    }
    // These are a lone continuation byte, two overlong forms of "/", a surrogate, a value just
    // past U+10FFFF, a cut-off character, a byte UTF-8 never uses and a five-byte form.
    for (const char* broken : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                               "\xF4\x90\x80\x80", "\xE4\xB8", "a\xFF", "\xF8\x88\x80\x80\x80"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(IsValidUtf8(broken));
    }
    // Each broken byte gets its own U+FFFD, so the cut-off E4 B8 gives two. The literals are split
    // because "\xFFb" would be read as one hex escape.
    EXPECT_EQ(MakeValidUtf8("a\xFF"
                            "b\xE4\xB8"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(MakeValidUtf8("中文"), "中文");
}

TEST(Gbk, RoundTrip) {
    const std::string text = "中文ABC，标题：西瓜视频【1】";
    const std::string gbk = Utf8ToGbk(text);
    EXPECT_EQ(gbk.substr(0, 4), kZhongWenGbk);
    // Full-width characters take two bytes and ASCII one, 28 in all here.
    EXPECT_EQ(gbk.size(), GbkByteLength(text));
    EXPECT_EQ(GbkToUtf8(gbk), text);
    EXPECT_EQ(Utf8ToGbk("€"), "\x80");  // code page 936, not plain GBK
}

TEST(Gbk, CharactersWithoutAGbkFormAndBrokenInputBecomeQuestionMarks) {
    // A valid character without a GBK form becomes one "?" for all its four bytes, whereas broken
    // input below gives one "?" per byte.
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b");
    EXPECT_EQ(Utf8ToGbk("a\xFF"
                        "b"),
              "a?b");
    EXPECT_EQ(Utf8ToGbk("中\xE4\xB8"), "\xD6\xD0??");
    EXPECT_EQ(Utf8ToGbk("\xE4\xB8中"), "??\xD6\xD0");
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a?b");
    // 81 opens a two-byte character, but a space cannot finish it: the lead byte alone becomes "?"
    // and the space is kept.
    EXPECT_EQ(GbkToUtf8("\x81\x20x"), "? x");
    EXPECT_EQ(GbkToUtf8("\xD6\xD0\xD6"), "中?");
    EXPECT_EQ(Utf8ToGbk(""), "");
    EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(Gbk, ByteLength) {
    EXPECT_EQ(GbkByteLength("中a"), 3u);
    // The length counts the one "?" that Utf8ToGbk writes for this character.
    EXPECT_EQ(GbkByteLength("😀"), 1u);
    EXPECT_EQ(GbkByteLength(""), 0u);
}

TEST(ToUtf8From, NamedCharsets) {
    struct Case {
        std::string text, charset, expected;
    };
    const std::vector<Case> cases = {
        {kZhongWenGbk, "GBK", "中文"},
        // Pages that say gb2312 use GBK characters outside it, such as 镕 (E9 46).
        {kZhongWenGbk + "\xE9\x46", "gb2312", "中文镕"},
        {kZhongWenGbk, " GB2312 ", "中文"},
        {"\xA4\xA4\xA4\xE5", "big5", "中文"},
        {"caf\xE9", "iso-8859-1", "café"},
        {"中文", "utf-8", "中文"},
        {"a\xFF"
         "b",
         "UTF-8", "a?b"},
        {"", "utf-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        EXPECT_EQ(ToUtf8From(c.text, c.charset), c.expected);
    }
    // Blanks around a name are dropped, as " GB2312 " shows, but one inside it is refused, as is a
    // suffix that iconv would take as an option.
    for (const char* unknown : {"no-such-charset", "", "utf-8//IGNORE", "../../tmp/x", "utf 8"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(ToUtf8From("abc", unknown).has_value());
    }
}

TEST(CutAtCharacter, EndsOnAWholeCharacter) {
    // The limit counts bytes: 4 falls inside the second three-byte character, so the cut moves
    // back to 3.
    EXPECT_EQ(CutAtCharacter("中文", 4), "中");
    EXPECT_EQ(CutAtCharacter("中文", 6), "中文");
    EXPECT_EQ(CutAtCharacter("中文", 2), "");
    EXPECT_EQ(CutAtCharacter("abc", 0), "");
    EXPECT_EQ(CutAtCharacter("a\xFF"
                             "b",
                             2),
              "a\xFF");
}

TEST(Charset, HugeAndRandomInput) {
    std::string text;
    while (text.size() < 10 * 1024 * 1024) {
        text += "西瓜视频abc";
    }
    const std::string gbk = Utf8ToGbk(text);
    // The repeated piece has 15 bytes in UTF-8 (four characters of three, plus "abc") and 11 in
    // GBK; the text is a whole number of pieces, so the division is exact.
    EXPECT_EQ(gbk.size(), text.size() / 15 * 11);
    EXPECT_EQ(GbkToUtf8(gbk), text);
    std::mt19937 random(11);
    std::string junk(1024 * 1024, '\0');
    for (char& c : junk) {
        c = static_cast<char>(random());
    }
    EXPECT_TRUE(IsValidUtf8(GbkToUtf8(junk)));
    EXPECT_FALSE(Utf8ToGbk(junk).empty());
    EXPECT_TRUE(IsValidUtf8(MakeValidUtf8(junk)));
}

}  // namespace
}  // namespace corvane::util
