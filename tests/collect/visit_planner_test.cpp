#include "collect/visit_planner.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::collect {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kHour = 3600;
constexpr double kPerDay = 1.0 / 86400.0;
constexpr double kSecondsPerVisit = 10;

VisitCandidate Visited(std::int64_t hoursAgo, double videosPerDay) {
    return {kNow - hoursAgo * kHour, videosPerDay * kPerDay};
}

struct ChoiceCase {
    const char* rule;
    std::vector<VisitCandidate> authors;
    std::size_t expected;
    VisitPriority priority = VisitPriority::kAccumulatedDelay;
};

TEST(VisitPlannerTest, ChoosesByTheRulesInTheirOrder) {
    const ChoiceCase cases[] = {
        {"a new author goes before any known one, the first new one in the list",
         {Visited(20, 50), {std::nullopt, 0}, {std::nullopt, 0}},
         1},
        {"the frequent poster goes first when both waited alike",
         {Visited(2, 0.2), Visited(2, 3)},
         1},
        {"waiting counts squared: three times the rate loses to twice the wait",
         {Visited(1, 3), Visited(2, 1)},
         1},
        {"rate × wait counts the wait once: there the rate wins",
         {Visited(1, 3), Visited(2, 1)},
         0,
         VisitPriority::kExpectedVideos},
        {"an author past the longest gap goes before the busiest",
         {Visited(1, 100), {kNow - 25 * kHour, 0}},
         1},
        {"the gap's end is kept when the visits left before it run out",
         {Visited(1, 100), {kNow - 24 * kHour + 20, 0.001 * kPerDay}},
         1},
        {"with time to spare the floor waits and the busy author goes first",
         {Visited(1, 100), {kNow - 20 * kHour, 0.001 * kPerDay}},
         0},
        {"of several gaps ending soon the first to end goes first",
         {Visited(1, 100),
          {kNow - 24 * kHour + 25, 0},
          {kNow - 24 * kHour + 15, 0},
          {kNow - 24 * kHour + 35, 0}},
         2},
        {"equal priorities: the one visited longest ago",
         {{kNow, 1 * kPerDay}, {kNow - 1, 0}, {kNow, 2 * kPerDay}},
         1},
        {"a visit in the future (the clock went back) is as good as now",
         {{kNow + kHour, 100 * kPerDay}, Visited(1, 1)},
         1},
    };
    for (const ChoiceCase& c : cases) {
        VisitPlan plan;
        plan.priority = c.priority;
        EXPECT_EQ(ChooseNextVisit(c.authors, kNow, kSecondsPerVisit, plan), c.expected) << c.rule;
    }
    EXPECT_EQ(ChooseNextVisit({}, kNow, kSecondsPerVisit), std::nullopt);
}

// When the authors cannot all be visited within the longest gap, the floor takes every visit
// and goes round them by their last visit rather than starving anyone.
TEST(VisitPlannerTest, AnOverfullListGoesRoundByTheOldestVisit) {
    std::vector<VisitCandidate> authors;
    for (int i = 0; i < 5; ++i) {
        authors.push_back({kNow - (i + 1) * 100, i == 0 ? 1000 * kPerDay : 0});
    }
    const double hourPerVisit = 6 * kHour;  // five authors take 30 h to go round
    EXPECT_EQ(ChooseNextVisit(authors, kNow, hourPerVisit), 4u);
    EXPECT_EQ(UpcomingVisits(authors, kNow, hourPerVisit, 5),
              (std::vector<std::size_t>{4, 3, 2, 1, 0}));
}

TEST(VisitPlannerTest, UpcomingVisitsFollowTheChoiceAsTimeGoesOn) {
    // A busy author, a quiet one, and one never visited.
    const std::vector<VisitCandidate> authors = {
        Visited(1, 24), Visited(1, 0.1), {std::nullopt, 0}};
    const std::vector<std::size_t> upcoming = UpcomingVisits(authors, kNow, 600, 4);
    ASSERT_EQ(upcoming.size(), 4u);
    EXPECT_EQ(upcoming[0], 2u);  // the new author first
    // Then the busy one, again and again: the quiet one's wait is far from enough.
    EXPECT_EQ(upcoming[1], 0u);
    EXPECT_EQ(upcoming[2], 0u);
    EXPECT_EQ(upcoming[3], 0u);
}

}  // namespace
}  // namespace corvane::collect
