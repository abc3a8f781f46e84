/*
 * Feeds hand-built JSON answers to the two list parsers, then passes parsed videos to
 * AdmitListedVideos, which skips the known ones, queues the others and writes a record for each.
 * Item and AuthorList build bodies in which ids, titles and covers follow from an index, so
 * expected values can be read off it. The parser tests share no state, while the fixture gives
 * each admission test a new folder, context and store. Files in that folder decide what is known,
 * so a second pass over the same list admits nothing.
 */
#include "collect/video_list_parsers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tasks/task_files.h"
#include "tests/support/log_lines.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
#include "util/json_object.h"

namespace corvane::collect {
namespace {

using test_support::ReadFile;

// The media id comes in as a whole JSON member, key included, because the two lists keep it in
// different places; an empty one would leave two commas in a row. The index is padded to two
// digits, so ids have 19 digits for i below 100. The second image is there to show that the first
// is taken as the cover.
std::string Item(int i, const std::string& mediaIdMember) {
    return R"({"media_name":"作者甲","title":"标题?)" + std::to_string(i) +
           R"(","group_id":"69000000000000000)" + (i < 10 ? "0" : "") + std::to_string(i) + "\"," +
           mediaIdMember + R"(,"large_image_list":[{"url":"https://p.test/)" + std::to_string(i) +
           R"(.jpg"},{"url":"second"}]})";
}

std::string AuthorList(int count) {
    std::string items;
    for (int i = 0; i < count; ++i) {
        items += (i ? "," : "") + Item(i, R"("video_id":"v0)" + std::to_string(i) + "\"");
    }
    return R"({"data":{"videoList":[)" + items + "]}}";
}

TEST(VideoListParsers, AuthorListItemsKeepTheirFields) {
    const auto videos = AuthorVideoListParser(AuthorList(2));
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[1].authorName, "作者甲");
    EXPECT_EQ(videos[1].title, "标题?1");  // question marks stay in this list
    EXPECT_EQ(videos[1].articleId, "6900000000000000001");
    EXPECT_EQ(videos[1].mediaId, "v01");
    EXPECT_EQ(videos[1].cover, "https://p.test/1.jpg");
}

TEST(VideoListParsers, SmallVideosHaveTheirMediaIdNestedAndLoseQuestionMarks) {
    // The nested video_id has to win here; the outer one sits where the author list keeps its
    // media id.
    const std::string body = R"({"data":{"data":[)" +
                             Item(3, R"("video":{"video_id":"v1x"},"video_id":"wrong")") + "]}}";
    const auto videos = HotsoonListParser(body);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].title, "标题3");
    EXPECT_EQ(videos[0].mediaId, "v1x");
    EXPECT_EQ(videos[0].articleId, "6900000000000000003");
    // The other list's array is not this one's.
    EXPECT_TRUE(AuthorVideoListParser(body).empty());
    EXPECT_TRUE(HotsoonListParser(AuthorList(2)).empty());
}

TEST(VideoListParsers, OddAnswersListNothingOrEmptyFields) {
    for (const std::string& body : std::vector<std::string>{
             "", "not json {", "<html>busy</html>", R"({"data":{"videoList":{"0":{}}}})",
             R"({"data":{"videoList":"none"}})", R"({"data":null})", R"([1,2,3])",
             R"({"data":{"videoList":[]}})",
             // Nesting far deeper than any answer: refused, not followed.
             R"({"data":{"videoList":)" + std::string(5'000'000, '[') +
                 std::string(5'000'000, ']') + "}}"}) {
        // The last body is over ten million characters, so only its first 60 go into the failure
        // message.
        EXPECT_TRUE(AuthorVideoListParser(body).empty()) << body.substr(0, 60);
    }

    // Fields of the wrong type read as empty; numbers as their digits.
    const auto videos = AuthorVideoListParser(
        R"({"data":{"videoList":[{"media_name":["x"],"title":{"t":1},)"
        R"("group_id":6900000000000000009,"video_id":true,"large_image_list":"none"},7]}})");
    // The bare 7 still takes an entry, with empty fields, instead of being dropped from the list.
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0].authorName, "");
    EXPECT_EQ(videos[0].title, "");
    // A detour through a double would round this 19-digit number, so its digits have to be read as
    // they stand.
    EXPECT_EQ(videos[0].articleId, "6900000000000000009");
    EXPECT_EQ(videos[0].mediaId, "");
    EXPECT_EQ(videos[0].cover, "");
    EXPECT_EQ(videos[1].articleId, "");
}

TEST(VideoListParsers, TheArticleIsGroupIdElseGid) {
    const struct {
        const char* item;
        const char* groupId;
    } cases[] = {
        {R"({"group_id":"7100000000000000001","gid":"7100000000000000002"})",
         "7100000000000000001"},
        {R"({"gid":"7100000000000000002"})", "7100000000000000002"},
        {R"({"gid":7100000000000000003})", "7100000000000000003"},
        {R"({"group_id":"","gid":"7100000000000000004"})", "7100000000000000004"},
        {R"({"group_id":{"id":1},"gid":"7100000000000000005"})", "7100000000000000005"},
        {R"({"id":"7100000000000000006"})", ""},
    };
    // Both parsers get each item, as the fallback holds for either list: gid steps in when
    // group_id is absent, empty or an object, while a plain id is not used.
    for (const auto& c : cases) {
        const auto listed =
            AuthorVideoListParser(R"({"data":{"videoList":[)" + std::string(c.item) + "]}}");
        ASSERT_EQ(listed.size(), 1u) << c.item;
        EXPECT_EQ(listed[0].articleId, c.groupId) << c.item;
        const auto small = HotsoonListParser(R"({"data":{"data":[)" + std::string(c.item) + "]}}");
        ASSERT_EQ(small.size(), 1u) << c.item;
        EXPECT_EQ(small[0].articleId, c.groupId) << c.item;
    }
}

TEST(VideoListParsers, APublishTimeIsWholePositiveSecondsOrNone) {
    const struct {
        const char* member;
        // 0 stands for no usable time, which includes a digit string too long for 64 bits.
        std::int64_t seconds;
    } cases[] = {
        {R"("publish_time":1733011200)", 1733011200},
        {R"("publish_time":"1733011200")", 1733011200},
        {"", 0},
        {R"("publish_time":null)", 0},
        {R"("publish_time":"昨天")", 0},
        {R"("publish_time":1733011200.5)", 0},
        {R"("publish_time":-5)", 0},
        {R"("publish_time":"17330112001733011200173301120017")", 0},
    };
    for (const auto& c : cases) {
        // The comma goes in only when there is a member; a trailing one would make the JSON
        // invalid and the list empty.
        const std::string item = std::string(R"({"gid":"7100000000000000001")") +
                                 (*c.member ? "," : "") + c.member + "}";
        const auto listed = AuthorVideoListParser(R"({"data":{"videoList":[)" + item + "]}}");
        ASSERT_EQ(listed.size(), 1u) << c.member;
        EXPECT_EQ(listed[0].publishTime, c.seconds) << c.member;
    }
}

class AdmitListedVideosTest : public ::testing::Test {
protected:
    // Members are built in the order declared below, so the folder and ui_ exist before the
    // context that takes them, and the context before the store and the log.
    AdmitListedVideosTest() : context_(run_.Path(), form::AppConfig{}, ui_), store_(context_, {}) {
        context_.Form().SetChecked("选择框_输出日志", true);
    }

    test_support::TempDir run_{"corvane-collect"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    tasks::TaskStore store_;
    form::LogLines log_{context_.Form()};
};

TEST_F(AdmitListedVideosTest, KnownVideosAreSkippedAndNewOnesQueuedWithTheirRecord) {
    const auto videos = AuthorVideoListParser(AuthorList(30));
    // Ten of the thirty are known: five by an author record, five by a done marker.
    for (int i = 0; i < 10; ++i) {
        // Empty files are enough: being there is what marks a video as known. Videos 0 to 4 get a
        // record, 5 to 9 a done marker.
        const auto file = i < 5
                              ? tasks::AuthorRecordPath(run_.Path(), "作者甲", videos[i].articleId)
                              : tasks::DoneMarkerPath(run_.Path(), videos[i].articleId);
        // std::ofstream creates no folders, so without this the files would not appear and the
        // videos would count as new.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file).flush();
    }

    EXPECT_EQ(AdmitListedVideos(context_, store_, videos), 20);

    EXPECT_EQ(context_.Form().RowCount("超级列表框1"), 20u);
    EXPECT_EQ(log_.Count("添加下载任务："), 20);
    EXPECT_EQ(log_.Count("视频任务已添加，跳过："), 10);
    // Video 10 heads the list, since 0 to 9 were skipped.
    EXPECT_EQ(context_.Form().Row("超级列表框1", 0),
              (std::vector<std::string>{"1", "标题?10", "v010", "https://p.test/10.jpg",
                                        "6900000000000000010", "", "", "", "", "", ""}));
    EXPECT_EQ(ReadFile(tasks::AuthorRecordPath(run_.Path(), "作者甲", "6900000000000000029")),
              R"({"title":"标题?29","视频id":"6900000000000000029",)"
              R"("封面":"https://p.test/29.jpg","videoid":"v029"})");

    // The next pass over the same answer finds every record.
    EXPECT_EQ(AdmitListedVideos(context_, store_, videos), 0);
    EXPECT_EQ(context_.Form().RowCount("超级列表框1"), 20u);
    // The log adds up over both passes: 10 skips in the first and all 30 in the second.
    EXPECT_EQ(log_.Count("视频任务已添加，跳过："), 40);
}

TEST_F(AdmitListedVideosTest, NamesAndIdsFromTheAnswerCannotLeaveTheirFolders) {
    // An author name with path parts is still admitted, made into a folder name, whereas an
    // article id that is not digits is refused outright.
    ListedVideo video{"../../escape", "t", "6900000000000000001", "v0", "c"};
    ListedVideo badId{"作者", "t", "../../../etc/passwd", "v0", "c"};
    AdmitListedVideos(context_, store_, {video, badId});

    EXPECT_EQ(context_.Form().RowCount("超级列表框1"), 1u);
    const auto record = tasks::AuthorRecordPath(run_.Path(), video.authorName, video.articleId);
    // Two steps up from the record is xigua_user, so the whole name became a single folder; with
    // its slashes kept, the path would not end there.
    EXPECT_EQ(record.parent_path().parent_path(), run_.Path() / "xigua_user");
    EXPECT_TRUE(std::filesystem::exists(record));
    EXPECT_EQ(log_.Count("视频id不是数字，不添加任务："), 1);
}

}  // namespace
}  // namespace corvane::collect
