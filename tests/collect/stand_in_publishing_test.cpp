// The stand-in author pages as the site publishes over time: what its list answers carry
// and how they grow, which the monitor's order and its benches rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "collect/video_list_parsers.h"
#include "tests/support/author_site.h"
#include "tests/support/local_http_server.h"
#include "util/json_document_reader.h"

namespace corvane::collect {
namespace {

using test_support::AuthorSite;
using test_support::FakeAuthor;

class StandInPublishingTest : public ::testing::Test {
protected:
    void SetUp() override {
        site_.AddRoutes(server_.Routes());
        ASSERT_TRUE(server_.Start());
    }

    // The video-list answer for `author` from `offset`.
    std::string Body(long long author, int offset = 0) {
        httplib::Client client("127.0.0.1", server_.Port());
        const auto answer =
            client.Get("/api/videov2/author/new_video_list?to_user_id=" + std::to_string(author) +
                       "&offset=" + std::to_string(offset));
        EXPECT_TRUE(answer);
        return answer ? answer->body : std::string();
    }

    util::JsonDocumentReader List(long long author, int offset = 0) {
        util::JsonDocumentReader reader;
        EXPECT_TRUE(reader.Parse(Body(author, offset)));
        return reader;
    }

    static std::string Item(const util::JsonDocumentReader& list, int index,
                            const std::string& member) {
        return list.GetJsonText("data.videoList[" + std::to_string(index) + "]." + member);
    }

    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

    AuthorSite site_;
    test_support::LocalHttpServer server_;
};

// Without a schedule every video is out, numbered as before, with a fixed past time.
TEST_F(StandInPublishingTest, AnAuthorWithoutAScheduleListsEveryVideoWithAPastPublishTime) {
    site_.SetAuthor(101, {"作者一", 35});
    const auto first = List(101);
    ASSERT_EQ(first.Count("data.videoList"), 30);
    EXPECT_EQ(Item(first, 0, "group_id"), Quoted(AuthorSite::GroupId(101, 34)));
    EXPECT_EQ(Item(first, 0, "publish_time"), std::to_string(AuthorSite::PastPublishTime(34)));
    EXPECT_EQ(Item(first, 29, "publish_time"), std::to_string(AuthorSite::PastPublishTime(5)));
    EXPECT_EQ(first.GetJsonText("data.has_more"), "true");

    const auto rest = List(101, 30);
    ASSERT_EQ(rest.Count("data.videoList"), 5);
    EXPECT_EQ(Item(rest, 4, "group_id"), Quoted(AuthorSite::GroupId(101, 0)));
    EXPECT_EQ(Item(rest, 4, "publish_time"), "1600000000");
    EXPECT_EQ(rest.GetJsonText("data.has_more"), "false");
}

// The clock passes each publish time in turn: the new video comes on top, the older ones
// keep their ids and times; a video is out at its very second.
TEST_F(StandInPublishingTest, AScheduledAuthorsListGrowsAsItsPublishTimesPass) {
    std::int64_t now = 50;
    site_.SetClock([&now] { return now; });
    FakeAuthor author{"作者二", 99};  // the schedule, not this count, says what is out
    author.publishTimes = {100, 200, 300};
    site_.SetAuthor(102, author);

    const struct {
        std::int64_t now;
        int listed;
    } cases[] = {{50, 0}, {100, 1}, {199, 1}, {250, 2}, {300, 3}, {5000, 3}};
    for (const auto& c : cases) {
        now = c.now;
        const auto list = List(102);
        ASSERT_EQ(list.Count("data.videoList"), c.listed) << "at " << c.now;
        for (int i = 0; i < c.listed; ++i) {
            const int video = c.listed - 1 - i;
            EXPECT_EQ(Item(list, i, "group_id"), Quoted(AuthorSite::GroupId(102, video)));
            EXPECT_EQ(Item(list, i, "publish_time"), std::to_string(100 * (video + 1)));
        }
        EXPECT_EQ(list.GetJsonText("data.has_more"), "false");
    }
}

// Unless told otherwise the site goes by the wall clock.
TEST_F(StandInPublishingTest, TheWallClockDecidesWhatIsOut) {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    FakeAuthor author{"作者三", 0};
    author.publishTimes = {now - 3600, now - 60, now + 86400};
    site_.SetAuthor(103, author);
    const auto list = List(103);
    ASSERT_EQ(list.Count("data.videoList"), 2);
    EXPECT_EQ(Item(list, 0, "publish_time"), std::to_string(now - 60));

    // A redesigned page shows the same videos as cards.
    author.asksForList = false;
    site_.SetAuthor(103, author);
    const std::string page = site_.VideoPageOf(103);
    EXPECT_NE(page.find(AuthorSite::Title(103, 1)), std::string::npos);
    EXPECT_EQ(page.find(AuthorSite::Title(103, 2)), std::string::npos);
}

// What the program's own parser makes of the answers, with and without the times.
TEST_F(StandInPublishingTest, TheProgramReadsThePublishTimesListed) {
    FakeAuthor author{"作者六", 0};
    author.publishTimes = {1000, 2000};
    site_.SetAuthor(106, author);
    const auto listed = AuthorVideoListParser(Body(106));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].articleId, AuthorSite::GroupId(106, 1));
    EXPECT_EQ(listed[0].publishTime, 2000);
    EXPECT_EQ(listed[1].publishTime, 1000);

    author.listsPublishTime = false;
    site_.SetAuthor(106, author);
    const auto untimed = AuthorVideoListParser(Body(106));
    ASSERT_EQ(untimed.size(), 2u);
    EXPECT_EQ(untimed[0].publishTime, 0);
}

TEST_F(StandInPublishingTest, AnAnswerCanComeWithoutPublishTimes) {
    FakeAuthor author{"作者四", 2};
    author.listsPublishTime = false;
    site_.SetAuthor(104, author);
    const auto list = List(104);
    ASSERT_EQ(list.Count("data.videoList"), 2);
    EXPECT_EQ(Item(list, 0, "publish_time"), "");
    EXPECT_EQ(Item(list, 0, "group_id"), Quoted(AuthorSite::GroupId(104, 1)));
    EXPECT_EQ(Item(list, 1, "duration"), "61");
}

// A visit asks for the list from its start; a scroll for more does not count as one.
TEST_F(StandInPublishingTest, OnlyAnswersFromTheStartCountAsVisits) {
    site_.SetAuthor(105, {"作者五", 70});
    List(105);
    List(105, 30);
    List(105, 60);
    List(105);
    EXPECT_EQ(site_.ListAnswers(105), 4);
    const auto visits = site_.ListVisits(105);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_LE(visits[0], visits[1]);
    EXPECT_TRUE(site_.ListVisits(106).empty());
}

}  // namespace
}  // namespace corvane::collect
