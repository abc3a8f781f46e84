/*
 * Draws, for each author, a publishing rate, an active period, a backlog before the start time and
 * the publish times after it. Everything comes from one seeded generator per author, so the order
 * of the draws is part of the result: adding, removing or swapping a draw changes the schedules a
 * seed yields.
 */
#include "tests/support/publishing_schedule.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace corvane::test_support {

namespace {

// The standard normal's 99th percentile: where the top 1% of rates begin.
constexpr double kZOfTopPercent = 2.3263478740408408;

// Uniform in [0, 1) from the top 53 bits.
double Uniform(std::mt19937_64& random) {
    // A double holds 53 bits exactly, so nothing rounds up to 1; the largest result is 1 - 2^-53.
    return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

// Box-Muller; 1 - Uniform lies in (0, 1], so the logarithm is finite.
double StandardNormal(std::mt19937_64& random) {
    // The radius takes its draw in a statement of its own, which fixes which of the two draws
    // comes first.
    const double radius = std::sqrt(-2 * std::log(1 - Uniform(random)));
    return radius * std::cos(2 * std::numbers::pi * Uniform(random));
}

// The wait until the next video of a Poisson process publishing `perSecond`.
double ExponentialGap(std::mt19937_64& random, double perSecond) {
    // Inverts the exponential distribution: a draw of 0.5 at 0.1 videos per second gives about 6.9
    // seconds.
    return -std::log(1 - Uniform(random)) / perSecond;
}

// Each author draws from a generator of its own: its rate and kind do not depend on how
// long the others' schedules run.
std::mt19937_64 AuthorRandom(std::uint64_t seed, int author) {
    // Unsigned arithmetic wraps around, so large seeds are well defined.
    return std::mt19937_64(seed * 0x9E3779B97F4A7C15ULL +
                           static_cast<std::uint64_t>(author + 1) * 0xBF58476D1CE4E5B9ULL);
}

AuthorSchedule OneAuthor(const PublishingOptions& options, int author) {
    std::mt19937_64 random = AuthorRandom(options.seed, author);
    // Makes a normal draw of 0 give the median and one of 2.326 the top rate. With the defaults,
    // ln(4 * 7) / 2.326 is about 1.43.
    const double sigma =
        std::log(options.topPercentilePerDay / options.medianPerDay) / kZOfTopPercent;
    AuthorSchedule schedule;
    schedule.videosPerDay = options.medianPerDay * std::exp(sigma * StandardNormal(random));
    const double perSecond = schedule.videosPerDay / options.daySeconds;

    const double kind = Uniform(random);
    // Drawn for every author, even if unused, so the backlog draws keep their place in the
    // sequence.
    const auto partway = static_cast<std::int64_t>(Uniform(random) * options.horizonSeconds);
    const auto end = options.start + static_cast<std::int64_t>(options.horizonSeconds);
    schedule.publishesFrom = options.start;
    schedule.publishesUntil = end;
    // With the default shares, a draw below 0.03 stops partway, one from 0.03 to below 0.06 starts
    // partway, and the rest publish throughout.
    if (kind < options.stopShare) {
        schedule.publishesUntil = options.start + partway;
    } else if (kind < options.stopShare + options.startShare) {
        schedule.publishesFrom = options.start + partway;
    }

    const int spread = std::max(0, options.backlogMax - options.backlogMin);
    // The + 1 makes the maximum reachable: for 3 and 20, the draw is scaled by 18 and adds 0 to
    // 17.
    const int backlog = options.backlogMin + static_cast<int>(Uniform(random) * (spread + 1));
    std::vector<std::int64_t> backlogTimes;
    double before = 0;
    for (int i = 0; i < backlog; ++i) {
        before += ExponentialGap(random, perSecond);
        // Gaps add up backwards from the start, and the extra second keeps even the newest backlog
        // video before it. The list is thus newest first and is reversed below.
        backlogTimes.push_back(options.start - 1 - static_cast<std::int64_t>(before));
    }
    schedule.publishTimes.assign(backlogTimes.rbegin(), backlogTimes.rend());

    double at = static_cast<double>(schedule.publishesFrom);
    for (;;) {
        at += ExponentialGap(random, perSecond);
        // The limit counts the backlog too.
        if (at > static_cast<double>(schedule.publishesUntil) ||
            static_cast<int>(schedule.publishTimes.size()) >= options.maxVideos) {
            break;
        }
        schedule.publishTimes.push_back(static_cast<std::int64_t>(at));
    }
    return schedule;
}

}  // namespace

std::vector<AuthorSchedule> MakePublishingSchedules(const PublishingOptions& options) {
    std::vector<AuthorSchedule> schedules;
    for (int author = 0; author < options.authors; ++author) {
        schedules.push_back(OneAuthor(options, author));
    }
    return schedules;
}

// Only the times move; the rate stays the same.
AuthorSchedule Shifted(const AuthorSchedule& schedule, std::int64_t seconds) {
    AuthorSchedule moved = schedule;
    for (std::int64_t& time : moved.publishTimes) {
        time += seconds;
    }
    moved.publishesFrom += seconds;
    moved.publishesUntil += seconds;
    return moved;
}

}  // namespace corvane::test_support
