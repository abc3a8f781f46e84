#include "collect/visit_tally.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::collect {
namespace {

TEST(VisitTallyTest, TheListedAuthorIsTheRequestsToUserId) {
    const struct {
        const char* address;
        const char* author;
    } cases[] = {
        {"https://h/api/videov2/author/new_video_list?to_user_id=101&offset=30", "101"},
        {"https://h/api/videov2/author/new_video_list?offset=0&to_user_id=7", "7"},
        {"https://h/api/videov2/author/new_video_list?to_user_id=55#x", "55"},
        {"https://h/api/videov2/author/new_video_list?not_to_user_id=9", ""},
        {"https://h/api/videov2/author/new_video_list", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListedAuthorOf(c.address), c.author) << c.address;
    }
}

TEST(VisitTallyTest, CountsTheVisitedAuthorsAnswersOnly) {
    VisitTally tally;
    tally.Begin("101");
    tally.AnswerArrived("101");
    EXPECT_TRUE(tally.Reading());
    tally.AnswerRead("101", 3, std::vector<std::int64_t>{5, 9});
    tally.AnswerArrived("999");  // a late answer of the author before
    tally.AnswerRead("999", 30, std::vector<std::int64_t>{1});
    EXPECT_FALSE(tally.Reading());
    tally.AnswerArrived("101");  // the next batch, brought by a scroll
    tally.AnswerRead("101", 1, std::vector<std::int64_t>{4});

    const VisitTally::Result result = tally.Take();
    EXPECT_EQ(result.answers, 2);
    EXPECT_EQ(result.read, 2);
    EXPECT_EQ(result.newVideos, 4);
    EXPECT_EQ(result.publishTimes, (std::vector<std::int64_t>{5, 9, 4}));
    EXPECT_EQ(tally.Take().answers, 0);

    // An entry that named no id takes every answer.
    tally.Begin("");
    tally.AnswerArrived("555");
    tally.AnswerRead("555", 2, {});
    EXPECT_EQ(tally.Take().newVideos, 2);
}

}  // namespace
}  // namespace corvane::collect
