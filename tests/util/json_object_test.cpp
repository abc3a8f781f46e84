/*
 * Checks a JSON value that can be parsed, queried by path, extended with members and saved to
 * disk. Paths may start with "//", separate members with dots and count array elements from one;
 * whatever is missing or malformed reads as empty text or a count of 0. A failed parse or load
 * drops the earlier content and leaves an empty object that can be filled again. Saving writes a
 * temporary file and renames it over the target, so the file tests look at the folder's entries as
 * well as at the content.
 */
#include "util/json_object.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "util/json_parse.h"

namespace corvane::util {
namespace {

namespace fs = std::filesystem;

// Wraps the core in depth pairs of open and close: Nested(2, "[", "]") gives [[7]]. The open text
// may carry a member name, which makes nested objects the same way.
std::string Nested(int depth, std::string_view open, std::string_view close,
                   std::string_view core = "7") {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    text += core;
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string, not an error.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty folder of its own per test, removed afterwards.
class JsonObjectFiles : public ::testing::Test {
protected:
    // The order of directory_iterator is unspecified and the names are not sorted, so comparing
    // the result with a list is only reliable for a single entry, as the tests here do.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test_support::TempDir dir_{"corvane-json-object"};
    // Must stay below dir_: members are initialised in the order of their declaration, and this
    // reference is bound by calling dir_.Path().
    const fs::path& folder_ = dir_.Path();
};

constexpr std::string_view kAuthorList = R"({
  "title": "top",
  "data": {
    "videoList": [
      {"title": "第一个", "group_id": 6912345678901234567, "video_id": "v01",
       "large_image_list": [{"url": "https://p.example/1.jpg"}, {"url": "https://p.example/2.jpg"}]},
      {"title": "second", "group_id": 42, "ratio": 1.5, "fresh": true, "gone": null,
       "tags": ["a", "b"], "author": {"name": "x", "id": 3}}
    ],
    "empty": [],
    "count": 2
  }
})";

TEST(JsonObject, ReadsEveryPathForm) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(kAuthorList));
    // Indexes count from one, so videoList[1] is the first entry and videoList[0] is missing. The
    // dot before a bracket is optional. The 19-digit id must come back digit for digit; a double
    // would round it, since it is exact only up to about 16 digits. Arrays and objects are
    // returned as compact JSON text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"//title", "top"},
        {"title", "top"},  // "//" may be left out
        {"//data.videoList[1].title", "第一个"},
        {"//data.videoList[2].title", "second"},
        {"//data.videoList[1].video_id", "v01"},
        {"//data.videoList[1].large_image_list.[1].url", "https://p.example/1.jpg"},
        {"//data.videoList[1].large_image_list[2].url", "https://p.example/2.jpg"},
        {"//data.videoList.[2].title", "second"},
        {"//data.videoList[1].group_id", "6912345678901234567"},  // a 19-digit id, exact
        {"//data.videoList[2].group_id", "42"},
        {"//data.videoList[2].ratio", "1.5"},
        {"//data.videoList[2].fresh", "true"},
        {"//data.videoList[2].gone", ""},
        {"//data.videoList[2].tags", R"(["a","b"])"},
        {"//data.videoList[2].author", R"({"name":"x","id":3})"},
        {"//data.videoList[2].tags[2]", "b"},
        // Missing and malformed paths read as empty.
        {"//data.videoList[3].title", ""},
        {"//data.videoList[0].title", ""},
        {"//data.videoList[-1].title", ""},
        {"//data.videoList[x].title", ""},
        {"//data.videoList[1", ""},
        {"//data..count", ""},
        {"//data.count.", ""},
        {"//data.nothing", ""},
        {"//data.count.deeper", ""},
        {"//title[1]", ""},
        {"//data.videoList.title", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(json.GetText(path), expected) << path;
    }
    // GetText gives the same empty text for a null member and a missing one; Has is what tells
    // them apart.
    EXPECT_TRUE(json.Has("//data.videoList[2].gone"));
    EXPECT_FALSE(json.Has("//data.videoList[2].went"));

    EXPECT_TRUE(json.IsArray("//data.videoList"));
    EXPECT_FALSE(json.IsArray("//data.videoList[2].author"));
    EXPECT_FALSE(json.IsArray("//data.nothing"));

    // Only strings and numbers are scalar text; containers, booleans and null are not.
    EXPECT_EQ(json.GetScalarText("//data.videoList[2].ratio"), "1.5");
    EXPECT_EQ(json.GetScalarText("//data.videoList[2].tags[2]"), "b");
    for (const char* path : {"//data.videoList[2].tags", "//data.videoList[2].author",
                             "//data.videoList[2].fresh", "//data.videoList[2].gone"}) {
        EXPECT_EQ(json.GetScalarText(path), "") << path;
    }
}

TEST(JsonObject, CountsArraysAndObjects) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(kAuthorList));
    // An array counts its elements and an object its members: "//" holds title and data, and data
    // holds videoList, empty and count. A number has nothing to count and gives 0, just like a
    // missing path.
    const std::vector<std::pair<std::string, int>> cases = {
        {"//data.videoList", 2},
        {"//data.videoList[1].large_image_list", 2},
        {"//data.empty", 0},
        {"//data", 3},
        {"//", 2},
        {"//data.count", 0},
        {"//data.missing", 0},
        {"//data.videoList[9]", 0},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(json.Count(path), expected) << path;
    }
}

TEST(JsonObject, FindsTheFirstMemberTextAnywhereInTextOrder) {
    // The search goes depth first, finishing one member's value before moving to the next. In the
    // third case url is empty, x.url is a number, and the url inside y is an object: none of them
    // is text, but the search still enters that object and finds "deep".
    const struct {
        const char* json;
        const char* url;
    } cases[] = {
        // Inside an earlier member's value before a later member of the outer object.
        {R"({"a":{"b":[{"url":"first"}]},"url":"outer"})", "first"},
        {R"({"url":"outer","a":{"url":"inner"}})", "outer"},
        // Empty strings and values that are no text are passed over.
        {R"({"url":"","x":{"url":7},"y":[{"url":{"url":"deep"}}]})", "deep"},
        // Only the exact name counts.
        {R"({"share_url":"s","URL":"u","urls":["x"]})", ""},
        {R"([{"k":1},{"url":"in an array"}])", "in an array"},
        {R"({"url":"a\/b \"q\""})", "a/b \"q\""},
        {R"("url")", ""},
    };
    for (const auto& c : cases) {
        JsonObject json;
        ASSERT_TRUE(json.Parse(c.json)) << c.json;
        EXPECT_EQ(json.FindMemberText("url"), c.url) << c.json;
    }
    JsonObject deep;
    // The wrappers reach one level below the limit and the innermost object adds the last, so the
    // search has to go down to the greatest depth that Parse accepts.
    ASSERT_TRUE(deep.Parse(Nested(kMaxJsonDepth - 1, "{\"k\":", "}", "{\"url\":\"bottom\"}")));
    EXPECT_EQ(deep.FindMemberText("url"), "bottom");
    EXPECT_EQ(JsonObject().FindMemberText("url"), "");
}

TEST(JsonObject, FeedItemsHoldJsonTextsThatParseOnTheirOwn) {
    JsonObject feed;
    ASSERT_TRUE(feed.Parse(
        R"({"data":[{"content":"{\"video_id\":\"v9\",\"title\":\"t \\\"q\\\"\",\"id\":123}"},)"
        R"({"content":"not json"}]})"));
    ASSERT_EQ(feed.Count("//data"), 2);
    const std::string first = feed.GetText("//data[" + std::to_string(1) + "].content");
    // GetText removes one layer of escaping, which leaves a JSON text that still has its own.
    // Parsing that as item removes the second layer, so the title ends up as t "q".
    EXPECT_EQ(first, R"({"video_id":"v9","title":"t \"q\"","id":123})");

    JsonObject item;
    ASSERT_TRUE(item.Parse(first));
    EXPECT_EQ(item.GetText("video_id"), "v9");
    EXPECT_EQ(item.GetText("title"), "t \"q\"");
    EXPECT_EQ(item.GetText("id"), "123");
    // The text "not json" fails to parse, and the failure also wipes the fields item held from the
    // first entry.
    EXPECT_FALSE(item.Parse(feed.GetText("//data[2].content")));
    EXPECT_EQ(item.GetText("video_id"), "");
}

TEST(JsonObject, RootArrayIsReadByIndexButTakesNoMembers) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(R"([[1,2],[3],"x"])"));
    EXPECT_EQ(json.Count("//"), 3);
    EXPECT_EQ(json.GetText("//[1][2]"), "2");
    EXPECT_EQ(json.GetText("[2].[1]"), "3");
    EXPECT_EQ(json.GetText("//[3]"), "x");
    // A root array has no place for a named member, so the call is refused and the array stays as
    // it was.
    EXPECT_FALSE(json.SetString("title", "t"));
    EXPECT_EQ(json.ToJson(), R"([[1,2],[3],"x"])");
}

TEST(JsonObject, MembersKeepTheOrderTheyWereFirstSet) {
    JsonObject task;
    // An object that was never parsed or filled is an empty object, so members can be set on it
    // straight away.
    EXPECT_EQ(task.ToJson(), "{}");
    ASSERT_TRUE(task.SetString("title", "标题 \"quoted\""));
    ASSERT_TRUE(task.SetString("url", "v02"));
    ASSERT_TRUE(task.SetString("封面", "https://p.example/c.jpg"));
    ASSERT_TRUE(task.SetString("视频id", "7000000000000000001"));
    ASSERT_TRUE(task.SetString("昵称", ""));
    EXPECT_EQ(task.ToJson(),
              R"({"title":"标题 \"quoted\"","url":"v02","封面":"https://p.example/c.jpg",)"
              R"("视频id":"7000000000000000001","昵称":""})");

    // Setting again replaces the value where the member stands.
    ASSERT_TRUE(task.SetString("url", "v03"));
    ASSERT_TRUE(task.SetString("title", "new"));
    EXPECT_EQ(task.ToJson(), R"({"title":"new","url":"v03","封面":"https://p.example/c.jpg",)"
                             R"("视频id":"7000000000000000001","昵称":""})");
    EXPECT_EQ(task.Count("//"), 5);

    // Names are taken literally, dots and brackets included.
    ASSERT_TRUE(task.SetString("a.b[1]", "odd"));
    EXPECT_TRUE(task.HasMember("a.b[1]"));
    // HasMember takes the whole text as one name, while GetText splits it into member a, then b,
    // then an index, and finds nothing.
    EXPECT_EQ(task.GetText("a.b[1]"), "");
}

TEST(JsonObject, SetsOfIdsKeepOneMemberPerId) {
    JsonObject seen;
    for (const char* id : {"111", "222", "111"}) {
        // The second "111" is skipped here, so the set holds each id once, in the order first
        // seen.
        if (!seen.HasMember(id)) {
            ASSERT_TRUE(seen.SetInteger(id, 1));
        }
    }
    EXPECT_EQ(seen.ToJson(), R"({"111":1,"222":1})");
    EXPECT_TRUE(seen.HasMember("222"));
    EXPECT_FALSE(seen.HasMember("333"));
    EXPECT_EQ(seen.GetText("111"), "1");
    seen.Clear();
    EXPECT_FALSE(seen.HasMember("111"));
    EXPECT_EQ(seen.ToJson(), "{}");
}

TEST(JsonObject, RejectsBrokenTextAndIsEmptyAfterwards) {
    // The text with the NUL needs its length of 10 spelled out, because a plain literal would end
    // at the NUL and become a valid "{}". The two nested texts are well formed and must fail for
    // their depth alone.
    const std::vector<std::string> broken = {
        "",
        "   ",
        "{",
        R"({"a":1)",
        R"({'a':1})",
        R"({"a":1,})",
        "nul",
        "{} {}",
        std::string("{}\0{\"a\":1}", 10),  // nothing may hide behind a NUL byte
        Nested(100000, "[", "]"),
        Nested(100000, R"({"a":)", "}"),
    };
    for (const auto& text : broken) {
        JsonObject json;
        // Gives the object content beforehand, so the checks below show that a failed Parse
        // removes it and does not merely leave an empty object empty.
        ASSERT_TRUE(json.SetString("before", "x"));
        EXPECT_FALSE(json.Parse(text)) << text.substr(0, 40);
        EXPECT_EQ(json.ToJson(), "{}");
        EXPECT_EQ(json.Count("//"), 0);
        EXPECT_EQ(json.GetText("//before"), "");
        EXPECT_TRUE(json.SetString("after", "y"));  // usable again
    }
}

TEST(JsonObject, ReadsDeepNestingUpToTheLimit) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(Nested(kMaxJsonDepth, "[", "]")));
    std::string path = "//";
    for (int i = 0; i < kMaxJsonDepth; ++i) {
        // Each level is an array with one element, so one [1] per level leads to the 7 at the
        // bottom.
        path += "[1]";
    }
    EXPECT_EQ(json.GetText(path), "7");
    // One opening and one closing bracket per level, plus the single character 7.
    EXPECT_EQ(json.ToJson().size(), 2 * static_cast<std::size_t>(kMaxJsonDepth) + 1);
    EXPECT_FALSE(json.Parse(Nested(kMaxJsonDepth + 1, "[", "]")));
}

TEST(JsonObject, ReadsTenMegabyteArrays) {
    constexpr int kCount = 1'000'000;
    std::string text = "[";
    for (int i = 0; i < kCount; ++i) {
        text += "\"item" + std::to_string(i) + "\",";
    }
    // Each item was added with a comma behind it; the last comma becomes the closing bracket,
    // which keeps the array valid.
    text.back() = ']';
    ASSERT_GT(text.size(), 10'000'000u);
    JsonObject json;
    ASSERT_TRUE(json.Parse(text));
    EXPECT_EQ(json.Count("//"), kCount);
    // Counting from one, element 1,000,000 is the item numbered 999,999.
    EXPECT_EQ(json.GetText("//[1000000]"), "item999999");
    EXPECT_EQ(json.ToJson(), text);
}

TEST(JsonObject, TextThatIsNotUtf8IsReadAsGbk) {
    JsonObject json;
    // {"title":"中文"} written in GBK.
    ASSERT_TRUE(json.Parse("{\"title\":\"\xD6\xD0\xCE\xC4\"}"));
    EXPECT_EQ(json.GetText("title"), "中文");
}

TEST_F(JsonObjectFiles, SaveAndLoadRoundTrip) {
    const fs::path file = folder_ / "7000000000000000001.json";
    JsonObject task;
    // Line break, tab and backslash all need escaping in JSON, so this value shows whether writing
    // and reading undo each other.
    task.SetString("title", "标题\n第二行\t\\");
    task.SetString("url", "v02");
    task.SetString("封面", "");
    ASSERT_TRUE(task.SaveToFile(file));

    JsonObject loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.GetText("title"), "标题\n第二行\t\\");
    EXPECT_EQ(loaded.GetText("url"), "v02");
    // An empty value must survive as a member; GetText alone could not show the difference.
    EXPECT_TRUE(loaded.Has("封面"));
    EXPECT_EQ(loaded.ToJson(), task.ToJson());
    EXPECT_EQ(FolderNames(), std::vector<std::string>{file.filename().string()});
}

TEST_F(JsonObjectFiles, LoadsOldGbkFilesAndRefusesMissingOrBrokenOnes) {
    const fs::path gbk = folder_ / "old.json";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before LoadFromFile opens it.
    std::ofstream(gbk, std::ios::binary) << "\xEF\xBB\xBF{\"title\":\"ok\"}";  // with a BOM
    JsonObject json;
    EXPECT_TRUE(json.LoadFromFile(gbk));
    EXPECT_EQ(json.GetText("title"), "ok");

    std::ofstream(gbk, std::ios::binary | std::ios::trunc) << "{\"title\":\"\xD6\xD0\xCE\xC4\"}";
    EXPECT_TRUE(json.LoadFromFile(gbk));
    EXPECT_EQ(json.GetText("title"), "中文");

    std::ofstream(gbk, std::ios::binary | std::ios::trunc) << "{\"title\":";
    EXPECT_FALSE(json.LoadFromFile(gbk));
    // The failed load also drops the title read from the previous file.
    EXPECT_EQ(json.GetText("title"), "");
    EXPECT_FALSE(json.LoadFromFile(folder_ / "missing.json"));
    EXPECT_FALSE(json.LoadFromFile(folder_));  // a folder, not a file
}

TEST_F(JsonObjectFiles, SaveReplacesTheFileWholeThroughARename) {
    const fs::path file = folder_ / "task.json";
    const std::string old = R"({"title":"old version of the task"})";
    std::ofstream(file, std::ios::binary) << old;

    // A reader that opened the old file keeps reading all of it: the save never
    // truncates or rewrites that file in place, it puts a new one in its stead.
    std::ifstream reader(file, std::ios::binary);
    ASSERT_TRUE(reader.is_open());

    JsonObject task;
    task.SetString("title", "new");
    ASSERT_TRUE(task.SaveToFile(file));

    // Nothing was read from this stream before the save, so the old text has to come from the file
    // itself and not from a buffer filled earlier.
    const std::string seenByReader{std::istreambuf_iterator<char>(reader),
                                   std::istreambuf_iterator<char>()};
    EXPECT_EQ(seenByReader, old);
    EXPECT_EQ(ReadAll(file), R"({"title":"new"})");
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"task.json"});  // no temporary left
}

TEST_F(JsonObjectFiles, FailedSaveLeavesNothingBehind) {
    JsonObject task;
    task.SetString("title", "t");
    // The parent folder does not exist, and saving does not create it: the listing at the end
    // shows only taken.json.
    EXPECT_FALSE(task.SaveToFile(folder_ / "missing" / "task.json"));

    // The target is a folder: the rename fails and the temporary file is removed.
    fs::create_directory(folder_ / "taken.json");
    EXPECT_FALSE(task.SaveToFile(folder_ / "taken.json"));
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"taken.json"});
    EXPECT_TRUE(fs::is_directory(folder_ / "taken.json"));
}

}  // namespace
}  // namespace corvane::util
