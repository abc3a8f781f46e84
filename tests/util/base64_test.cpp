/*
 * Checks one Base64 encoder against two decoders that treat bad text differently. The strict
 * decoder answers with an optional that is empty for malformed text, while the lenient one returns
 * a plain string and makes what it can of its input. Known vectors and a round trip of all byte
 * values hold both to the same result on well-formed text. Tables and random junk then pin down
 * where they part: padding, blanks and characters outside the alphabet.
 */
#include "util/base64.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

TEST(Base64, RfcVectorsRoundTrip) {
    // The lengths cover every remainder of three: "f" leaves one byte over and ends in "==", "fo"
    // leaves two and ends in "=", "foo" fills its group and needs no padding.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : vectors) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(EncodeBase64(bytes), text);
        EXPECT_EQ(DecodeBase64(text), bytes);
        EXPECT_EQ(DecodeBase64Text(text), bytes);
    }
    std::string all;
    // The counter is an int because an 8-bit one could never reach 256. The first byte is zero, so
    // a decoder that stopped at a zero byte would fail here.
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    EXPECT_EQ(DecodeBase64(EncodeBase64(all)), all);
    EXPECT_EQ(DecodeBase64Text(EncodeBase64(all)), all);
}

TEST(Base64, StrictDecodingRefusesMalformedText) {
    for (const char* text :
         {"Zg=", "Zg", "Zg=a", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg==", "Zm9v\x80"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DecodeBase64(text).has_value());
    }
    EXPECT_EQ(DecodeBase64(" Zm9v\r\nYmFy\t"), "foobar");
    // "Z" is 011001 and "h" is 100001; the first eight bits, 01100110, are "f", and the four left
    // over are 0001.
    EXPECT_EQ(DecodeBase64("Zh=="), "f");  // non-zero filler bits are ignored
}

TEST(DecodeBase64Text, PaddingLineBreaksAndBlanks) {
    const std::string url = "http://v3.example.com/video/tos/abc.mp4?a=1&b=2";
    const std::string encoded = EncodeBase64(url);
    struct Case {
        const char* name;
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"no padding: three bytes per group", "Zm9vYmFy", "foobar"},
        {"one = removes one byte", "Zm9vYmE=", "fooba"},
        {"== removes two bytes", "Zm9vYg==", "foob"},
        {"CR LF pairs vanish", "Zm9v\r\nYmFy\r\n", "foobar"},
        {"blanks vanish", " Zm9 vYm Fy ", "foobar"},
        {"a blank inside CR LF still leaves a pair", "Zm9v\r \nYmFy", "foobar"},
        {"long address with a line break every 8 characters",
         [&] {
             std::string wrapped;
             // The address has 47 bytes, which encode to 64 characters, so the text is cut into
             // eight lines, each ended by CR LF.
             for (std::size_t i = 0; i < encoded.size(); i += 8) {
                 wrapped += encoded.substr(i, 8) + "\r\n";
             }
             return wrapped;
         }(),
         url},
        // Missing padding: the positions past the end count as 0 and the bytes stay;
        // the caller ends the text at the first zero byte.
        {"missing padding keeps zero bytes", "Zm9vYg", std::string("foob\0\0", 6)},
        {"a character outside the alphabet ends its group early", "Zm9vY=", "foo"},
        // The last group ended at its first character: only its own three bytes go,
        // never the "r" of the group before it.
        {"a stray = after whole groups", "Zm9vYmFy=", "foobar"},
        {"empty", "", ""},
        {"only blanks", "   \r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBase64Text(c.text), c.expected);
    }
}

TEST(DecodeBase64Text, NeverFailsOnJunk) {
    std::mt19937 random(7);
    std::string junk(10 * 1024 * 1024, '\0');
    for (char& c : junk) {
        c = static_cast<char>(random());
    }
    const std::string decoded = DecodeBase64Text(junk);
    // The bound rounds the input up to whole groups of four characters and allows three bytes for
    // each: 10485760 characters give at most 7864320 bytes.
    EXPECT_LE(decoded.size(), (junk.size() + 3) / 4 * 3);
    EXPECT_FALSE(DecodeBase64(junk).has_value());
    EXPECT_EQ(DecodeBase64Text("===="), std::string());
    EXPECT_EQ(DecodeBase64Text("\n"), std::string());
}

}  // namespace
}  // namespace corvane::util
