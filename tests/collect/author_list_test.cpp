#include "collect/author_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::collect {
namespace {

TEST(AuthorList, TrimRemovesBlankLinesAndTheOuterLineEnds) {
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {"\r\n", ""},
        {"\r\n\r\n", ""},
        {"a", "a"},
        {"\r\na\r\n", "a"},
        {"a\r\nb", "a\r\nb"},
        {"a\r\n\r\nb", "a\r\nb"},
        {"a\r\n\r\n\r\nb\r\n", "a\r\nb"},
        // Several blank lines at both ends leave a stray CR and LF (see the entries).
        {"\r\n\r\na\r\n\r\n", "\na\r"},
        // A line break of another kind inside an entry stays.
        {"a\nb", "a\nb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimAuthorList(c.text), c.trimmed) << c.text;
    }
}

TEST(AuthorList, EntriesAreTheLinesOnceEachInTheirOrder) {
    using Entries = std::vector<std::string>;
    EXPECT_EQ(AuthorEntries(""), Entries{});
    EXPECT_EQ(AuthorEntries("\r\n\r\n"), Entries{});
    EXPECT_EQ(AuthorEntries("123\r\n"), Entries{"123"});
    EXPECT_EQ(AuthorEntries("b\r\na\r\nb\r\n\r\nc\r\na"), (Entries{"b", "a", "c"}));
    EXPECT_EQ(AuthorEntries("\r\n\r\n123\r\n\r\n"), Entries{"123"});
    EXPECT_EQ(AuthorEntries("\r\n\r\n123\r\n\r\n\r\n456\r\n\r\n123"), (Entries{"123", "456"}));
    // The address and the bare id of one author are two entries: both are visited.
    EXPECT_EQ(AuthorEntries("https://www.ixigua.com/home/123/\r\n123"),
              (Entries{"https://www.ixigua.com/home/123/", "123"}));
}

TEST(AuthorList, TheAuthorIdIsTheHomePathPart) {
    const struct {
        const char* address;
        const char* id;
    } cases[] = {
        {"https://www.ixigua.com/home/123/", "123"},
        {"https://www.ixigua.com/home/123/video/?preActiveKey=home", "123"},
        {"https://m.ixigua.com/home/456/", "456"},
        // Copied without the trailing "/", or with a query or a fragment.
        {"https://www.ixigua.com/home/123", "123"},
        {"https://www.ixigua.com/home/123?wid_try=1", "123"},
        {"https://www.ixigua.com/home/123#video", "123"},
        {"123", ""},
        {"https://www.ixigua.com/6912345678901234567", ""},
        {"https://www.example.com/home/123/", ""},
        {"https://www.ixigua.com/home//", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AuthorIdOf(c.address, "ixigua.com"), c.id) << c.address;
    }
}

TEST(AuthorList, TheVisitedPageIsTheAuthorsVideoPage) {
    EXPECT_EQ(AuthorVideoPageAddress("www.ixigua.com", "123"),
              "https://www.ixigua.com/home/123/video/?preActiveKey=home");
}

}  // namespace
}  // namespace corvane::collect
