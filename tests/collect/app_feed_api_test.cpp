/*
 * Checks how feed data is read, from tables of inputs and expected results. A category name
 * becomes a code, an answer becomes the contents of its data array, and one such content becomes a
 * FeedItem with title, ids and cover. Malformed input is part of each table: it must give empty
 * values, not a failure. The last test checks that JSON of the wrong shape is told apart from text
 * that is not JSON.
 */
#include "collect/app_feed_api.h"

#include <string>

#include <gtest/gtest.h>

#include "collect/category_table.h"
#include "form/control_names.h"
#include "tests/support/feed_stand_ins.h"

namespace corvane::collect {
namespace {

using test_support::FeedAnswer;

// The last three rows must give an empty code: an empty name, a name that is not in the table, and
// a code passed where a name belongs.
TEST(CategoryTable, EveryItemOfTheComboHasItsCode) {
    const struct {
        const char* name;
        const char* code;
    } cases[] = {
        {"随机", "xg_tv_slide"},
        {"游戏", "xg_tv_game"},
        {"宠物", "xg_tv_pet"},
        {"广场舞", "xg_tv_squaredance"},
        {"音乐", "xg_tv_music"},
        {"美食", "xg_tv_food"},
        {"儿童", "xg_tv_children"},
        {"电影", "xg_tv_movie"},
        {"内部", "xg_tv_inner"},
        {"", ""},
        {"体育", ""},
        {"xg_tv_game", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CategoryCode(c.name), c.code) << c.name;
    }
    // The combo's items and the table cannot drift apart unnoticed.
    for (std::string_view item : form::controls::kFeedCategoryBox.Spec().items) {
        // An item missing from the table would give an empty code, which fails the prefix check;
        // adding an item to the combo therefore calls for a table entry.
        EXPECT_TRUE(CategoryCode(item).starts_with("xg_tv_")) << item;
    }
}

// Each row pairs one content with the four fields read from it. The ids may be numbers or strings
// and must come out digit for digit: 6900000000000000001 is beyond 2^53, so a detour through a
// double would change it.
TEST(FeedItem, FieldsAndTheCoverReadAsJson) {
    const struct {
        const char* what;
        // A std::string and not a literal, because the row on deep nesting is built at run time
        // from 200000 brackets each way.
        std::string content;
        // Filled by position as title, mediaId, articleId, cover, which is not the order in the
        // JSON: "id" ends up third and "video_id" second.
        FeedItem expected;
    } cases[] = {
        {"the large image wins over an earlier url",
         R"({"id":6900000000000000001,"title":"标题","video_id":"v01","video_detail_info":)"
         R"({"detail_video_large_image":{"url":"https://p.test/a_q75_640x360.jpeg"}},)"
         R"("large_image_list":[{"url":"https://p.test/large.jpeg"},{"url":"second"}]})",
         {"标题", "v01", "6900000000000000001", "https://p.test/large.jpeg"}},
        {"a space after the colon",
         R"({"id": 7100000000000000002, "title": "t", "video_id": "v02",)"
         R"( "large_image_list": [{"url": "https://p.test/spaced.jpeg"}]})",
         {"t", "v02", "7100000000000000002", "https://p.test/spaced.jpeg"}},
        {"escaped slashes",
         R"({"id":"7100000000000000003","title":"t","video_id":"v03",)"
         R"("large_image_list":[{"url":"https:\/\/p.test\/b.jpeg"}]})",
         {"t", "v03", "7100000000000000003", "https://p.test/b.jpeg"}},
        {"a url only nested elsewhere",
         R"({"id":1,"title":"t","video_id":"v","share_url":"https://s.test/",)"
         R"("middle_image":{"height":360, "url" : "https://p.test/middle.jpeg"},)"
         R"("user_info":{"avatar_url":"https://p.test/avatar.jpg","url":"https://p.test/u"}})",
         {"t", "v", "1", "https://p.test/middle.jpeg"}},
        {"an empty large image gives way to the first url",
         R"({"id":1,"title":"t","video_id":"v","large_image_list":[{"url":""}],)"
         R"("image_list":[{"url":"https://p.test/list.jpeg"}]})",
         {"t", "v", "1", "https://p.test/list.jpeg"}},
        {"a member whose name only ends in url is no cover",
         R"({"id":1,"title":"t","video_id":"v","share_url":"https://s.test/"})",
         {"t", "v", "1", ""}},
        {"fields of the wrong kind are empty",
         R"({"id":[1],"title":{"text":"t"},"video_id":null,"x":{"url":"https://p.test/c"}})",
         {"", "", "", "https://p.test/c"}},
        {"not JSON: nothing, though the text has a url",
         R"(garbage "url":"https://p.test/d" {)",
         {}},
        {"empty", "", {}},
        {"nesting far beyond any answer is refused, not followed",
         std::string(200000, '[') + std::string(200000, ']'),
         {}},
    };
    // One row's failure does not stop the others; `what` names the row in the message.
    for (const auto& c : cases) {
        const FeedItem item = ReadFeedItem(c.content);
        EXPECT_EQ(item.title, c.expected.title) << c.what;
        EXPECT_EQ(item.mediaId, c.expected.mediaId) << c.what;
        EXPECT_EQ(item.articleId, c.expected.articleId) << c.what;
        // The large image's url comes first, then the first non-empty member named exactly "url",
        // however deep. In the first row large.jpeg therefore beats a_q75_640x360.jpeg, which
        // stands earlier in the text.
        EXPECT_EQ(item.cover, c.expected.cover) << c.what;
    }
}

// The contents are taken as they are: "not json" inside the array comes through as text. A "data"
// that is an object or a string, or a top-level array, gives no contents.
TEST(FeedAnswer, ContentsOfTheDataArrayOnly) {
    const struct {
        std::string answer;
        std::vector<std::string> contents;
    } cases[] = {
        {FeedAnswer({"{\"id\":1}", "not json"}), {"{\"id\":1}", "not json"}},
        {"{\"data\":[]}", {}},
        // Elements without a content still count: their content is empty.
        {"{\"data\":[{\"x\":1},{\"content\":\"c\"}]}", {"", "c"}},
        {"{\"data\":{\"content\":\"c\"}}", {}},
        {"{\"data\":\"[]\"}", {}},
        {"{}", {}},
        {"[{\"content\":\"c\"}]", {}},
        {"not json", {}},
        {"", {}},
        {"{\"data\":" + std::string(100000, '[') + std::string(100000, ']') + "}", {}},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters for the message, since the nested row is over 200000 long.
        EXPECT_EQ(FeedContentsOf(c.answer), c.contents) << c.answer.substr(0, 80);
    }
}

// Any parsed JSON without a data array is kWithoutDataArray, including an empty object, a null
// "data" and a top-level array. An empty data array still counts as kWithDataArray, so a feed with
// no items is not taken for an error.
TEST(FeedAnswer, JsonWithoutTheDataArrayIsToldApartFromNoAnswer) {
    const struct {
        std::string answer;
        FeedAnswerKind kind;
    } cases[] = {
        {FeedAnswer({"{}"}), FeedAnswerKind::kWithDataArray},
        {"{\"data\":[]}", FeedAnswerKind::kWithDataArray},
        {"{\"data\":{\"content\":\"c\"}}", FeedAnswerKind::kWithoutDataArray},
        {"{\"message\":\"error\",\"data\":null}", FeedAnswerKind::kWithoutDataArray},
        {"{}", FeedAnswerKind::kWithoutDataArray},
        {"[{\"content\":\"c\"}]", FeedAnswerKind::kWithoutDataArray},
        {"<html>busy</html>", FeedAnswerKind::kNone},
        {"", FeedAnswerKind::kNone},
    };
    for (const auto& c : cases) {
        // kNone is left for text that does not parse, such as an HTML page or an empty answer.
        EXPECT_EQ(ReadFeedAnswer(c.answer).kind, c.kind) << c.answer;
    }
}

}  // namespace
}  // namespace corvane::collect
