// The publishing authors the stand-in site and the monitor's benches share.
#include "tests/support/publishing_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane::test_support {
namespace {

// The start is a fixed number, not the clock, so a run can be repeated exactly; fields not set
// here, such as the backlog limits, keep their defaults.
PublishingOptions Options(int authors, std::uint64_t seed) {
    PublishingOptions options;
    options.authors = authors;
    options.seed = seed;
    // Rates are per day of this length: an author at 1/7 a day publishes about every 70 seconds.
    options.daySeconds = 10;
    options.start = 1'800'000'000;
    options.horizonSeconds = 3000;  // 300 compressed days
    return options;
}

bool SameSchedules(const std::vector<AuthorSchedule>& a, const std::vector<AuthorSchedule>& b) {
    // With both ends given, std::equal returns false for lists of different length instead of
    // reading past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const AuthorSchedule& x, const AuthorSchedule& y) {
                          return x.videosPerDay == y.videosPerDay &&
                                 x.publishTimes == y.publishTimes &&
                                 x.publishesFrom == y.publishesFrom &&
                                 x.publishesUntil == y.publishesUntil;
                      });
}

TEST(PublishingScheduleTest, ASeedAlwaysGivesTheSameSchedules) {
    const auto first = MakePublishingSchedules(Options(50, 7));
    EXPECT_TRUE(SameSchedules(first, MakePublishingSchedules(Options(50, 7))));
    EXPECT_FALSE(SameSchedules(first, MakePublishingSchedules(Options(50, 8))));
    // An author's rate is its own: a longer run does not change who publishes how often.
    PublishingOptions longer = Options(50, 7);
    longer.horizonSeconds *= 2;
    const auto longerRun = MakePublishingSchedules(longer);
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Only rates are compared, because a run twice as long has room for other publish times.
        EXPECT_EQ(first[i].videosPerDay, longerRun[i].videosPerDay);
    }
}

// Half the authors post less than weekly, the top 1% many times as often.
TEST(PublishingScheduleTest, RatesAreHeavyTailedAroundOneAWeek) {
    const auto schedules = MakePublishingSchedules(Options(4000, 1));
    std::vector<double> rates;
    for (const auto& schedule : schedules) {
        rates.push_back(schedule.videosPerDay);
    }
    std::sort(rates.begin(), rates.end());
    const double median = rates[rates.size() / 2];
    // Multiplying before dividing matters in whole numbers: 4000 * 99 / 100 is index 3960, leaving
    // 40 authors from there up, while 99 / 100 first would give 0.
    const double top = rates[rates.size() * 99 / 100];
    EXPECT_NEAR(median, 1.0 / 7, 0.03);
    EXPECT_GE(top / median, 10);
    EXPECT_GE(top, 2);  // several a day
}

// Every schedule: a backlog before the start, then videos only while the author publishes,
// as many as its rate gives over that time.
TEST(PublishingScheduleTest, VideosComeAtTheAuthorsRateWhileItPublishes) {
    const PublishingOptions options = Options(400, 3);
    const auto schedules = MakePublishingSchedules(options);
    const std::int64_t end = options.start + static_cast<std::int64_t>(options.horizonSeconds);
    double expected = 0;
    double published = 0;
    int stopping = 0;
    int beginning = 0;
    for (const auto& schedule : schedules) {
        const auto& times = schedule.publishTimes;
        ASSERT_TRUE(std::is_sorted(times.begin(), times.end()));
        // The first time at or after the start, so a video at the very start second counts as new.
        // The search needs sorted times, hence the assertion before it.
        const auto firstNew = std::lower_bound(times.begin(), times.end(), options.start);
        const auto backlog = firstNew - times.begin();
        EXPECT_GE(backlog, options.backlogMin);
        EXPECT_LE(backlog, options.backlogMax);
        for (auto it = firstNew; it != times.end(); ++it) {
            EXPECT_GE(*it, schedule.publishesFrom);
            EXPECT_LE(*it, schedule.publishesUntil);
        }
        stopping += schedule.publishesUntil < end ? 1 : 0;
        beginning += schedule.publishesFrom > options.start ? 1 : 0;
        // Rate per day over seconds per day, times the seconds the author publishes: 1/7 a day for
        // all 3000 seconds gives 1/7 / 10 * 3000, about 43 videos.
        expected += schedule.videosPerDay / options.daySeconds *
                    static_cast<double>(schedule.publishesUntil - schedule.publishesFrom);
        published += static_cast<double>(times.end() - firstNew);
    }
    // A Poisson count: within five standard deviations of its mean.
    EXPECT_NEAR(published, expected, 5 * std::sqrt(expected));
    // Keeps the tolerance above meaningful: at 1000 videos five deviations are about 158, or 16%,
    // and that share shrinks as the count grows.
    EXPECT_GT(expected, 1000);
    EXPECT_GE(stopping, 3);
    EXPECT_GE(beginning, 3);
    // At most a tenth of the 400 authors; one that both begins late and stops early is counted
    // twice.
    EXPECT_LE(stopping + beginning, 40);
}

TEST(PublishingScheduleTest, AShiftedScheduleMovesEveryTime) {
    const AuthorSchedule schedule = MakePublishingSchedules(Options(1, 5)).front();
    const AuthorSchedule moved = Shifted(schedule, 1000);
    ASSERT_EQ(moved.publishTimes.size(), schedule.publishTimes.size());
    for (std::size_t i = 0; i < moved.publishTimes.size(); ++i) {
        EXPECT_EQ(moved.publishTimes[i], schedule.publishTimes[i] + 1000);
    }
    EXPECT_EQ(moved.publishesFrom, schedule.publishesFrom + 1000);
    EXPECT_EQ(moved.publishesUntil, schedule.publishesUntil + 1000);
    // A shift moves the window without changing its length or the number of videos, so the rate
    // stays.
    EXPECT_EQ(moved.videosPerDay, schedule.videosPerDay);
}

}  // namespace
}  // namespace corvane::test_support
