/*
 * Checks the record of an author's visits and publish times, the posting rate estimated from it,
 * and the store that keeps such records in files. Record fills a history, AuthorHistoryText and
 * ParseAuthorHistory take it to text and back, and EstimatePostingRate turns it into posts per
 * second as of a given time. That time is a constant here, so no result depends on the clock. The
 * rate tests mostly compare habits with each other instead of fixing figures, and the store tests
 * open a second store on the same folder to act as a restart.
 */
#include "collect/author_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collect/author_history_store.h"
#include "tests/support/temp_dir.h"

namespace corvane::collect {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

double PerDay(double perSecond) {
    return perSecond * kDay;
}

// Publish times every `every` seconds from `first` to `last` seconds before now.
std::vector<std::int64_t> Posts(std::int64_t first, std::int64_t last, std::int64_t every) {
    // Both ends are included and the oldest time comes first: Posts(3 * kHour, kHour, kHour) gives
    // three times. A negative last reaches past kNow, and every must be above zero for the loop to
    // end.
    std::vector<std::int64_t> times;
    for (std::int64_t ago = first; ago >= last; ago -= every) {
        times.push_back(kNow - ago);
    }
    return times;
}

AuthorHistory VisitedWith(const std::vector<std::int64_t>& published) {
    AuthorHistory history;
    history.Record({kNow - kHour, true, static_cast<int>(published.size()), 0}, published);
    return history;
}

TEST(AuthorHistoryTest, KeepsItsBoundsAndItsPublishTimesInOrderOnce) {
    AuthorHistory history;
    for (int visit = 0; visit < 100; ++visit) {
        // Every list repeats most of the one before, as the newest 30 do.
        history.Record({kNow + visit, true, 1, 0},
                       Posts(30 * kHour - visit * kHour, -visit * kHour, kHour));
    }
    EXPECT_EQ(history.visits.size(), AuthorHistory::kMaxVisits);
    EXPECT_EQ(history.visits.back().at, kNow + 99);
    EXPECT_EQ(history.publishTimes.size(), AuthorHistory::kMaxPublishTimes);
    EXPECT_TRUE(std::is_sorted(history.publishTimes.begin(), history.publishTimes.end()));
    // In a sorted list equal times are neighbours, so finding no equal pair means there are no
    // duplicates.
    EXPECT_EQ(std::adjacent_find(history.publishTimes.begin(), history.publishTimes.end()),
              history.publishTimes.end());
    // The newest time survives, so the limit is kept by dropping old ones.
    EXPECT_EQ(history.publishTimes.back(), kNow + 99 * kHour);
    EXPECT_EQ(history.LastVisit(), kNow + 99);
    EXPECT_EQ(AuthorHistory{}.LastVisit(), std::nullopt);
}

TEST(AuthorHistoryTest, ItsTextComesBackWholeAndDamagedTextIsNoHistory) {
    AuthorHistory history;
    history.Record({kNow, true, 3, kNow - 5}, std::vector<std::int64_t>{kNow - 9, kNow - 5});
    // An unanswered visit without publish times, so that both values of the flag go through the
    // text.
    history.Record({kNow + 60, false, 0, 0}, {});
    const std::string text = AuthorHistoryText(history);
    const auto back = ParseAuthorHistory(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(AuthorHistoryText(*back), text);
    EXPECT_FALSE(back->visits[1].answered);
    EXPECT_EQ(back->visits[0].newestPublished, kNow - 5);

    std::string tooMany = "corvane author history 1\n";
    // The <= writes one visit more than the limit, the smallest number that must be refused.
    for (std::size_t i = 0; i <= AuthorHistory::kMaxVisits; ++i) {
        tooMany += "v 1 1 0 0\n";
    }
    // Each text has one damage, and a single one voids the whole history: nothing is kept from the
    // valid lines around it.
    const struct {
        const char* damage;
        std::string text;
    } damaged[] = {
        {"empty", ""},
        {"another format", "corvane author history 2\nv 1 1 0 0\n"},
        {"cut short", text.substr(0, text.size() - 3)},
        {"not a number", "corvane author history 1\nv 1 1 x 0\n"},
        {"answered neither 0 nor 1", "corvane author history 1\nv 1 7 0 0\n"},
        {"a negative count", "corvane author history 1\nv 1 1 -2 0\n"},
        {"publish times out of order", "corvane author history 1\np 9\np 5\n"},
        {"an unknown line", "corvane author history 1\nx 1\n"},
        {"more visits than a history keeps", tooMany},
    };
    for (const auto& [damage, bad] : damaged) {
        EXPECT_EQ(ParseAuthorHistory(bad), std::nullopt) << damage;
    }
}

TEST(AuthorHistoryTest, TheRateFollowsThePostingHabit) {
    const auto rate = [](const std::vector<std::int64_t>& published) {
        return PerDay(EstimatePostingRate(VisitedWith(published), kNow));
    };
    const double hourly = rate(Posts(30 * kHour, kHour, kHour));
    const double daily = rate(Posts(29 * kDay, kDay, kDay));
    const double newcomer = PerDay(EstimatePostingRate({}, kNow));
    const double longGone = rate(Posts(400 * kDay, 370 * kDay, kDay));
    const double tenADay = rate(Posts(30 * kDay, 0, kDay / 10));
    // Ten a day until a week ago, nothing since.
    const double stopped = rate(Posts(37 * kDay, 7 * kDay, kDay / 10));

    EXPECT_GT(hourly, 5 * daily);
    EXPECT_GT(daily, 3 * newcomer);
    EXPECT_NEAR(newcomer, 1.0 / 7, 0.01);  // the prior: visited early, not first forever
    // A long known silence ranks below knowing nothing at all.
    EXPECT_LT(longGone, newcomer);
    // The change of habit shows within days.
    EXPECT_LT(stopped, tenADay / 5);
}

TEST(AuthorHistoryTest, WithoutPublishTimesTheRateComesFromNewVideosAfterTheFirstVisit) {
    const auto hourlyVisits = [](int backlog) {
        AuthorHistory history;
        history.Record({kNow - 48 * kHour, true, backlog, 0}, {});
        // Odd hours bring one new video and even hours none: 24 videos over the 47 visits after
        // the first.
        for (std::int64_t hour = 47; hour >= 1; --hour) {
            history.Record({kNow - hour * kHour, true, static_cast<int>(hour % 2), 0}, {});
        }
        return PerDay(EstimatePostingRate(history, kNow));
    };
    // The first visit's backlog says nothing of the habit.
    EXPECT_DOUBLE_EQ(hourlyVisits(30), hourlyVisits(0));
    AuthorHistory quiet;
    quiet.Record({kNow - 48 * kHour, true, 30, 0}, {});
    quiet.Record({kNow - kHour, true, 0, 0}, {});
    // The quiet author had 30 videos at the first visit and none later. Counting that backlog
    // would bring its rate close to the other one and fail this.
    EXPECT_GT(hourlyVisits(0), 10 * PerDay(EstimatePostingRate(quiet, kNow)));
}

TEST(AuthorHistoryStoreTest, KeepsEachAuthorInAFileOfItsOwnAcrossRestarts) {
    test_support::TempDir folder("corvane-author-history");
    const std::filesystem::path authors = folder.Path() / "data" / "authors";
    {
        // The scope ends this store before the next one opens the folder, so what is read later
        // comes from the files.
        AuthorHistoryStore store(authors);
        EXPECT_TRUE(store.Get("101").Empty());
        EXPECT_TRUE(
            store.Record("101", {kNow, true, 2, kNow - 5}, std::vector<std::int64_t>{kNow - 5}));
        EXPECT_TRUE(store.Record("../../outside", {kNow, false, 0, 0}, {}));
    }
    EXPECT_EQ(AuthorHistoryFile(authors, "101"), authors / "101.history");
    // An id made of path parts must not lead out of the folder; it gets a derived name instead.
    // Two such ids that differ only in the case of one letter still get different files.
    const std::filesystem::path other = AuthorHistoryFile(authors, "../../outside");
    EXPECT_EQ(other.parent_path(), authors);
    EXPECT_TRUE(other.filename().string().starts_with("entry-"));
    EXPECT_NE(other, AuthorHistoryFile(authors, "../../outsidE"));

    // A damaged file and one far too large count as no history; the others are read.
    std::ofstream(authors / "102.history") << "corvane author history 1\nv 12";
    std::ofstream(authors / "103.history") << "corvane author history 1\n"
                                           << std::string(100000, '\n');
    AuthorHistoryStore store(authors);
    // An ASSERT, because the next line reads the first visit.
    ASSERT_EQ(store.Get("101").visits.size(), 1u);
    EXPECT_EQ(store.Get("101").visits[0].newVideos, 2);
    EXPECT_EQ(store.Get("101").publishTimes, std::vector<std::int64_t>{kNow - 5});
    EXPECT_EQ(store.Get("../../outside").visits.size(), 1u);
    EXPECT_TRUE(store.Get("102").Empty());
    EXPECT_TRUE(store.Get("103").Empty());
    // A visit to an author with a damaged file starts it anew.
    EXPECT_TRUE(store.Record("102", {kNow, true, 1, 0}, {}));
    // Read through yet another store, which shows that the new visit replaced the damaged text on
    // disk.
    EXPECT_EQ(AuthorHistoryStore(authors).Get("102").visits.size(), 1u);
}

TEST(AuthorHistoryStoreTest, AFolderThatCannotBeWrittenIsSaidNotHidden) {
    test_support::TempDir folder("corvane-author-history");
    // A plain file in the folder's place makes writing fail whatever rights the test runs with.
    std::ofstream(folder.Path() / "authors") << "a file where the folder belongs";
    AuthorHistoryStore store(folder.Path() / "authors");
    EXPECT_FALSE(store.Record("101", {kNow, true, 1, 0}, {}));
    EXPECT_EQ(store.Get("101").visits.size(), 1u);  // kept for this run all the same
}

}  // namespace
}  // namespace corvane::collect
