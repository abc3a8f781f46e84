#pragma once

#include <cstdint>
#include <vector>

// Authors who publish over time, in compressed time (a "day" lasts a few real seconds), for
// the stand-in site served by hand and for the benches of the author monitor's order. The
// same seed gives the same schedules on every machine: the random numbers come from
// std::mt19937_64, whose sequence the standard fixes, and the distributions over it are
// written out here, since those of the standard library differ between implementations.
namespace corvane::test_support {

struct PublishingOptions {
    int authors = 200;
    std::uint64_t seed = 1;
    double daySeconds = 60;       // real seconds in one compressed day
    std::int64_t start = 0;       // seconds since 1970: the schedules' "now"
    double horizonSeconds = 600;  // how long after `start` the authors go on publishing
    // The authors' rates are log-normal: half post less than once a week, the top 1%
    // several times a day.
    double medianPerDay = 1.0 / 7;
    double topPercentilePerDay = 4;  // the 99th percentile
    double stopShare = 0.03;         // authors who stop publishing partway
    double startShare = 0.03;        // authors who begin publishing partway
    int backlogMin = 3;              // videos published before `start`
    int backlogMax = 20;
    // Publish times kept at most per author (the stand-in numbers an author's videos with
    // five digits).
    int maxVideos = 99000;
};

struct AuthorSchedule {
    double videosPerDay = 0;  // the rate the author publishes at while publishing
    // Seconds since 1970, ascending: the backlog before `start`, then what is published
    // from `start` on (nothing before `publishesFrom`, nothing after `publishesUntil`).
    std::vector<std::int64_t> publishTimes;
    std::int64_t publishesFrom = 0;
    std::int64_t publishesUntil = 0;
};

std::vector<AuthorSchedule> MakePublishingSchedules(const PublishingOptions& options);

// The same schedule moved by `seconds`, as for a second run that starts later.
AuthorSchedule Shifted(const AuthorSchedule& schedule, std::int64_t seconds);

}  // namespace corvane::test_support
