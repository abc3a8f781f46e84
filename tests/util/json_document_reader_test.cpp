/*
 * Checks the reader that turns a text into a JSON document and answers typed queries by path.
 * Parse comes first and decides what follows: the getters read the document it left, and after a
 * failure or Clear they answer with the caller's fallback. Dotted paths are turned into JSON
 * pointers, in which bracketed indexes count from zero, while ElementString counts from one. A
 * text with stray backslashes gets a second attempt after a repair, and bytes that are not UTF-8
 * are taken as GBK.
 */
#include "util/json_document_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

// A paused-response event as the browser kit hands it over.
constexpr std::string_view kPausedEvent = R"({
  "method": "Fetch.requestPaused",
  "id": 7,
  "params": {
    "requestId": "interception-job-12.0",
    "request": {
      "url": "https://www.ixigua.com/api/videov2/author/new_video_list?to_user_id=1",
      "method": "POST",
      "postData": "a=1&b=\u4e2d",
      "headers": {"User-Agent": "Mozilla/5.0", "Accept": "application/json", "Referer": "https://www.ixigua.com/home/1/"},
      "postDataEntries": [{"bytes": "YT0x"}]
    },
    "frameId": "F1",
    "resourceType": "XHR",
    "responseStatusCode": 200,
    "responseHeaders": [
      {"name": "content-type", "value": "application/json"},
      {"name": "x-tt-logid", "value": "2024"}
    ],
    "ratio": 1.5,
    "zero": 0,
    "huge": 6912345678901234567,
    "a/b": "slash",
    "m~n": "tilde"
  }
})";

// A backslash keeps the dot after it literal, so a\.b.c names member c inside a.b. A path already
// in pointer form, such as /a/b, comes back unchanged.
TEST(JsonDocumentReader, ToJsonPointer) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"params.request.url", "/params/request/url"},
        {"a[0].b", "/a/0/b"},
        {R"(a\.b.c)", "/a.b/c"},
        {R"(a\/b)", "/a/b"},
        {"a", "/a"},
        {"", "/"},
        {"a.b.", "/a/b"},
        {"[0]", "/0"},
        {"/a/b", "/a/b"},
        {"a...b", "/a//b"},  // one replacing pass only
        {R"(a\b)", R"(/a\b)"},
    };
    for (const auto& [path, pointer] : cases) {
        EXPECT_EQ(JsonDocumentReader::ToJsonPointer(path), pointer) << path;
    }
}

// The repair as first defined, by setting sequences aside under marks that the inputs
// below do not contain.
std::string RepairByMarks(std::string text) {
    // Replaces from left to right and resumes behind each hit, so text just written is not
    // searched again within the same pass. The pattern must not be empty: find would then hit at
    // the same position forever.
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        std::string out;
        std::size_t pos = 0;
        for (auto hit = s.find(from); hit != std::string::npos; hit = s.find(from, pos)) {
            out += s.substr(pos, hit - pos) + to;
            pos = hit + from.size();
        }
        return out + s.substr(pos);
    };
    text = replaceAll(text, "\\u", "\x01");
    text = replaceAll(text, "\\\\", "\x02");
    text = replaceAll(text, "\\", "\\\\");
    text = replaceAll(text, "\x02", "\\\\");
    text = replaceAll(text, "\x01", "\\u");
    return replaceAll(text, "\\\\\\u", "\\\\\\\\\\u");
}

TEST(JsonDocumentReader, RepairBackslashes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"p":"C:\dir"})", R"({"p":"C:\\dir"})"},
        {R"(\u4e2d)", R"(\u4e2d)"},
        {R"(a\\b)", R"(a\\b)"},
        {R"(a\\\b)", R"(a\\\\b)"},
        {R"(\\u)", R"(\\\\\u)"},
        {R"(\\\u)", R"(\\\\\u)"},
        {R"(\\\\u)", R"(\\\\\\\u)"},
        {R"(say \"hi\")", R"(say \\"hi\\")"},  // only ever tried on a text that failed
        {R"(end\)", R"(end\\)"},
        {"", ""},
    };
    for (const auto& [text, repaired] : cases) {
        EXPECT_EQ(JsonDocumentReader::RepairBackslashes(text), repaired) << text;
        // Compares against the step-by-step definition as well, so the table and the definition
        // cannot drift apart unnoticed.
        EXPECT_EQ(JsonDocumentReader::RepairBackslashes(text), RepairByMarks(text)) << text;
    }
}

TEST(JsonDocumentReader, ReadsThePausedResponseEvent) {
    JsonDocumentReader event;
    ASSERT_TRUE(event.Parse(kPausedEvent));
    EXPECT_EQ(event.GetString("params.requestId"), "interception-job-12.0");
    EXPECT_EQ(event.GetString("params.request.url"),
              "https://www.ixigua.com/api/videov2/author/new_video_list?to_user_id=1");
    EXPECT_EQ(event.GetString("params.request.method"), "POST");
    EXPECT_EQ(event.GetString("params.request.postData"), "a=1&b=中");
    EXPECT_EQ(event.GetString("params.request.postDataEntries[0].bytes"), "YT0x");
    EXPECT_EQ(event.GetString("/params/frameId"), "F1");
    EXPECT_EQ(event.GetString("method"), "Fetch.requestPaused");  // a root member

    // The text comes back compact, without the blanks that follow the colons and commas in the
    // event, and with the members in their original order.
    EXPECT_EQ(event.GetJsonText("params.request.headers"),
              R"({"User-Agent":"Mozilla/5.0","Accept":"application/json",)"
              R"("Referer":"https://www.ixigua.com/home/1/"})");
    EXPECT_EQ(event.MemberNames("params.request.headers"),
              (std::vector<std::string>{"User-Agent", "Accept", "Referer"}));
    EXPECT_EQ(event.GetString("params.request.headers.Accept"), "application/json");
    EXPECT_EQ(event.Count("params.request.headers"), 3);

    EXPECT_EQ(event.Count("params.responseHeaders"), 2);
    // Positions count from one here, so 1 is content-type and 2 is x-tt-logid. Both 0 and 3 lie
    // outside the two elements and give the fallback.
    EXPECT_EQ(event.ElementString("params.responseHeaders", 1, "name"), "content-type");
    EXPECT_EQ(event.ElementString("params.responseHeaders", 2, "value"), "2024");
    EXPECT_EQ(event.ElementString("params.responseHeaders", 3, "name", "none"), "none");
    EXPECT_EQ(event.ElementString("params.responseHeaders", 0, "name", "none"), "none");
    EXPECT_NE(event.GetJsonText("params.responseHeaders"), "");

    EXPECT_EQ(event.GetInt("params.responseStatusCode"), 200);
    EXPECT_EQ(event.GetInt("id"), 7);
    // The empty path stands for the root, whose three members are method, id and params.
    EXPECT_EQ(event.Count(""), 3);
    EXPECT_EQ(event.MemberNames(""), (std::vector<std::string>{"method", "id", "params"}));

    // JSON pointer escapes name members holding "/" and "~".
    EXPECT_EQ(event.GetString("/params/a~1b"), "slash");
    EXPECT_EQ(event.GetString("/params/m~0n"), "tilde");
}

TEST(JsonDocumentReader, AbsentValuesGiveTheFallbacks) {
    JsonDocumentReader event;
    ASSERT_TRUE(event.Parse(kPausedEvent));
    struct IntCase {
        std::string path;
        int fallback;
        int expected;
    };
    // The fallback answers for whatever is not a nonzero integer that fits an int. The value of
    // params.huge has 19 digits, far beyond 32 bits, and must not be cut down to some other
    // number.
    const std::vector<IntCase> ints = {
        {"params.missing", 0, 0},   {"params.missing", 200, 200},
        {"params.zero", 200, 200},  // 0 counts as no answer
        {"params.ratio", 5, 5},     // not an integer
        {"params.huge", 5, 5},      // does not fit
        {"params.requestId", 5, 5}, {"params.responseStatusCode", 5, 200},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(event.GetInt(c.path, c.fallback), c.expected) << c.path;
    }
    EXPECT_EQ(event.GetString("params.missing"), "");
    EXPECT_EQ(event.GetString("params.missing", "dflt"), "dflt");
    EXPECT_EQ(event.GetString("params.responseStatusCode", "dflt"), "dflt");  // not a string
    EXPECT_EQ(event.GetString("params.request.nothing.deeper"), "");
    EXPECT_EQ(event.GetString("params.responseHeaders[x].name"), "");
    EXPECT_EQ(event.GetJsonText("params.missing", "{}"), "{}");
    // Unlike GetInt, GetJsonText treats a zero as a present value and returns its text.
    EXPECT_EQ(event.GetJsonText("params.zero", "{}"), "0");
    EXPECT_EQ(event.Count("params.requestId"), 0);
    EXPECT_EQ(event.Count("params.missing"), 0);
    EXPECT_TRUE(event.MemberNames("params.responseHeaders").empty());
    EXPECT_TRUE(event.MemberNames("params.missing").empty());

    event.Clear();
    EXPECT_FALSE(event.HasDocument());
    EXPECT_EQ(event.GetString("params.requestId", "gone"), "gone");
    EXPECT_EQ(event.GetInt("params.responseStatusCode", 200), 200);
    EXPECT_EQ(event.GetInt("params.responseStatusCode"), 0);
    EXPECT_EQ(event.Count(""), 0);
}

TEST(JsonDocumentReader, RefusesTextsWithoutAnOpeningBracketUpFront) {
    // With 98 blanks the bracket is the 99th character and still counts; with 100 it is the 101st
    // and the text is refused, though it is valid JSON. The last case starts with a bracket and is
    // well formed, so it must be refused for its nesting alone.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"{", false},  // one character
        {"[]", true},
        {"{}", true},
        {std::string(98, ' ') + "{}", true},
        {std::string(100, ' ') + "{}", false},  // the bracket lies beyond the first 100
        {"\"just a string\"", false},
        {"12345", false},
        {R"({"a":)", false},
        {R"({"a":1} trailing)", false},
        {std::string(100000, '[') + std::string(100000, ']'), false},
    };
    for (const auto& [text, parses] : cases) {
        JsonDocumentReader reader;
        EXPECT_EQ(reader.Parse(text), parses) << text.substr(0, 40);
        EXPECT_EQ(reader.HasDocument(), parses);
    }
}

TEST(JsonDocumentReader, BrokenBackslashIsAcceptedOnTheSecondAttempt) {
    JsonDocumentReader reader;
    ASSERT_TRUE(reader.Parse(R"({"path":"C:\dir\file.txt","u":"\u4e2d"})"));
    EXPECT_EQ(reader.GetString("path"), R"(C:\dir\file.txt)");
    EXPECT_EQ(reader.GetString("u"), "中");
    // A failed parse leaves the reader empty.
    EXPECT_FALSE(reader.Parse(R"({"path":"C:\dir")"));
    EXPECT_FALSE(reader.HasDocument());
    EXPECT_EQ(reader.GetString("path"), "");
}

TEST(JsonDocumentReader, TextThatIsNotUtf8IsConvertedFromGbk) {
    JsonDocumentReader reader;
    // {"params":{"title":"中文"}} written in GBK.
    ASSERT_TRUE(reader.Parse("{\"params\":{\"title\":\"\xD6\xD0\xCE\xC4\"}}"));
    EXPECT_EQ(reader.GetString("params.title"), "中文");
}

TEST(JsonDocumentReader, LargeBodiesAreReadWhole) {
    const std::string postData(10'000'000, 'p');
    JsonDocumentReader reader;
    ASSERT_TRUE(reader.Parse(R"({"params":{"request":{"postData":")" + postData + "\"}}}"));
    // Comparing sizes keeps a failure message to two numbers instead of ten megabytes of text.
    EXPECT_EQ(reader.GetString("params.request.postData").size(), postData.size());
}

}  // namespace
}  // namespace corvane::util
