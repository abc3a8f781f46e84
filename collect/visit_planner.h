#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Which author the monitor visits next when it orders by posting rate. Pure: it is given the
// authors, their estimates and the time, and decides; the monitor and the simulation bench
// run the same choice.
namespace corvane::collect {

struct VisitCandidate {
    std::optional<std::int64_t> lastVisit;  // seconds since 1970; none: never visited
    double ratePerSecond = 0;               // estimated videos per second
};

enum class VisitPriority {
    // The videos a visit would find: rate × time since the last visit. Visits each author in
    // proportion to its rate.
    kExpectedVideos,
    // The waiting those videos have piled up: rate × (time since the last visit)². Visits
    // each author in proportion to the square root of its rate, which for Poisson posting
    // gives the least mean delay from publication to discovery for a given number of visits.
    kAccumulatedDelay,
};

struct VisitPlan {
    VisitPriority priority = VisitPriority::kAccumulatedDelay;
    // No author goes longer than this between two visits, as long as the visits can go round
    // (the authors times the time one visit takes stays within it).
    std::int64_t longestGapSeconds = 24 * 3600;
};

// The index of the author to visit now, given the seconds one visit takes (the pause and the
// page); nothing for an empty list. In this order:
//  1. an author never visited, the first in the list: a new author is seen at once;
//  2. the author whose longest gap ends first, once the gaps ending next cannot all be kept
//     unless the visits turn to them now;
//  3. the highest priority; a tie goes to the one visited longest ago, then to the first in
//     the list.
std::optional<std::size_t> ChooseNextVisit(std::span<const VisitCandidate> authors,
                                           std::int64_t now, double secondsPerVisit,
                                           const VisitPlan& plan = {});

// The next `count` authors in the order they would be chosen if the list, the estimates and
// the time stood still (each chosen one counts as visited now), for showing the user why an
// author waits.
std::vector<std::size_t> UpcomingVisits(std::span<const VisitCandidate> authors, std::int64_t now,
                                        double secondsPerVisit, std::size_t count,
                                        const VisitPlan& plan = {});

}  // namespace corvane::collect
