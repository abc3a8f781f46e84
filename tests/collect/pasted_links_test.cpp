/*
 * Checks how ClassifyPastedLines turns pasted text into a list: one PastedLink for each line that
 * is not blank, in the order pasted, holding the trimmed line, its kind and the id found in it. A
 * table first sends single lines through it to settle which addresses count. A longer paste then
 * covers what depends on several lines, namely line ends, blanks and repeats. The last test
 * changes the domain argument, which decides which hosts belong to the site.
 */
#include "collect/pasted_links.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::collect {
namespace {

constexpr const char* kDomain = "ixigua.com";

TEST(ClassifyPastedLines, EachLineIsAVideoAnAuthorOrUnrecognised) {
    struct Case {
        const char* line;
        LinkKind kind;
        // The digits alone, without the i of /i6900000000000000005/; empty for an unrecognised
        // line.
        const char* id;
    };
    // Accepted video ids here have 19 digits and start with 6 or 7, so 123, the 20-digit number
    // and 8100000000000000016 are refused. An id parameter wins over the number in the path:
    // ?id=7100000000000000006 beats /7000000000000000001, which counts when it stands alone. An
    // author id after /home/ may be as short as 777.
    const Case cases[] = {
        // Every form a video address takes on the site.
        {"7100000000000000001", LinkKind::kVideo, "7100000000000000001"},
        {"https://www.ixigua.com/7100000000000000002", LinkKind::kVideo, "7100000000000000002"},
        {"http://www.ixigua.com/7100000000000000003/?logTag=ab", LinkKind::kVideo,
         "7100000000000000003"},
        {"https://www.ixigua.com/video/7100000000000000004/", LinkKind::kVideo,
         "7100000000000000004"},
        {"https://www.ixigua.com/i6900000000000000005/", LinkKind::kVideo, "6900000000000000005"},
        {"https://www.ixigua.com/7000000000000000001?id=7100000000000000006&logTag=x",
         LinkKind::kVideo, "7100000000000000006"},
        {"www.ixigua.com/7100000000000000007", LinkKind::kVideo, "7100000000000000007"},
        {"HTTPS://IXIGUA.COM/7100000000000000008#comments", LinkKind::kVideo,
         "7100000000000000008"},
        {"/video/7100000000000000009", LinkKind::kVideo, "7100000000000000009"},
        {"https://m.ixigua.com:443/7100000000000000010", LinkKind::kVideo, "7100000000000000010"},
        // Author home pages.
        {"https://www.ixigua.com/home/123456/", LinkKind::kAuthor, "123456"},
        {"https://www.ixigua.com/home/654321/video/?preActiveKey=home", LinkKind::kAuthor,
         "654321"},
        {"www.ixigua.com/home/777", LinkKind::kAuthor, "777"},
        // Other hosts, look-alike hosts, other pages of the site and garbage.
        {"https://www.example.com/7100000000000000011", LinkKind::kUnrecognised, ""},
        {"https://notixigua.com/7100000000000000012", LinkKind::kUnrecognised, ""},
        {"https://ixigua.com.evil.test/7100000000000000013", LinkKind::kUnrecognised, ""},
        {"https://www.example.com/home/123/", LinkKind::kUnrecognised, ""},
        {"https://www.ixigua.com/search/7100000000000000014/", LinkKind::kUnrecognised, ""},
        {"https://www.ixigua.com/?keyword=7100000000000000015", LinkKind::kUnrecognised, ""},
        {"https://www.ixigua.com/7000000000000000001", LinkKind::kVideo, "7000000000000000001"},
        {"https://www.ixigua.com/123", LinkKind::kUnrecognised, ""},
        {"https://www.ixigua.com/home/", LinkKind::kUnrecognised, ""},
        {"8100000000000000016", LinkKind::kUnrecognised, ""},
        {"71000000000000000170", LinkKind::kUnrecognised, ""},
        {"看看这个视频 7100000000000000018", LinkKind::kUnrecognised, ""},
        {"hello", LinkKind::kUnrecognised, ""},
    };
    for (const Case& c : cases) {
        const std::vector<PastedLink> links = ClassifyPastedLines(c.line, kDomain);
        ASSERT_EQ(links.size(), 1u) << c.line;
        // Compares the pasted text too, which keeps its capitals and query.
        EXPECT_EQ(links[0], (PastedLink{c.line, c.kind, c.id})) << c.line;
    }
}

TEST(ClassifyPastedLines, BlankLinesGoWhiteSpaceIsTrimmedAndRepeatsAreMarked) {
    // A lone \r ends a line just as \n and \r\n do, so /home/42/ and 42x are two entries, and the
    // last line needs no line end.
    const std::string text =
        "  https://www.ixigua.com/7100000000000000001 \r\n"
        "\r\n"
        "\t\n"
        "https://www.ixigua.com/video/7100000000000000001\n"
        "https://www.ixigua.com/home/42/\r"
        "42x\r\n"
        "https://www.ixigua.com/home/42/video/\n"
        "7100000000000000002";
    // A repeat is judged by what the line points to, not by its text: /video/7100000000000000001
    // repeats the shorter address above it. The first keeps its kind; later ones become kRepeated
    // but still carry the id.
    const std::vector<PastedLink> expected = {
        {"https://www.ixigua.com/7100000000000000001", LinkKind::kVideo, "7100000000000000001"},
        {"https://www.ixigua.com/video/7100000000000000001", LinkKind::kRepeated,
         "7100000000000000001"},
        {"https://www.ixigua.com/home/42/", LinkKind::kAuthor, "42"},
        {"42x", LinkKind::kUnrecognised, ""},
        {"https://www.ixigua.com/home/42/video/", LinkKind::kRepeated, "42"},
        {"7100000000000000002", LinkKind::kVideo, "7100000000000000002"},
    };
    EXPECT_EQ(ClassifyPastedLines(text, kDomain), expected);
    EXPECT_TRUE(ClassifyPastedLines(" \r\n\n\t", kDomain).empty());
}

TEST(ClassifyPastedLines, TheConfiguredDomainDecidesWhichHostIsTheSite) {
    const std::vector<PastedLink> links = ClassifyPastedLines(
        "https://www.ixigua.com/7100000000000000001\nhttps://video.site.test/7100000000000000002",
        "site.test");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].kind, LinkKind::kUnrecognised);
    EXPECT_EQ(links[1].kind, LinkKind::kVideo);

    // A site configured on loopback with its port, as its addresses name it.
    const std::vector<PastedLink> local = ClassifyPastedLines(
        "https://127.0.0.1:45779/video/7100000000000000003/\n"
        "https://127.0.0.1:45779/home/102/\nhttps://127.0.0.2:45779/7100000000000000004",
        "127.0.0.1:45779");
    ASSERT_EQ(local.size(), 3u);
    EXPECT_EQ(local[0].kind, LinkKind::kVideo);
    EXPECT_EQ(local[0].id, "7100000000000000003");
    EXPECT_EQ(local[1].kind, LinkKind::kAuthor);
    EXPECT_EQ(local[1].id, "102");
    EXPECT_EQ(local[2].kind, LinkKind::kUnrecognised);
}

}  // namespace
}  // namespace corvane::collect
