#include "collect/visit_planner.h"

#include <algorithm>

namespace corvane::collect {

namespace {

// The floor turns to an author this much before its gap ends by the reckoning of the visits
// ahead, as visits take longer now and then (a slow page, a scroll for more).
constexpr double kFloorSafety = 1.25;

double Priority(const VisitCandidate& author, std::int64_t now, VisitPriority priority) {
    const double waited = static_cast<double>(std::max<std::int64_t>(0, now - *author.lastVisit));
    const double expected = author.ratePerSecond * waited;
    return priority == VisitPriority::kExpectedVideos ? expected : expected * waited;
}

// The author whose longest gap ends first, when the gaps ending soonest can only all be kept
// by turning to them from now on: the k-th soonest must be reached within k visits.
std::optional<std::size_t> AuthorDueForFloor(std::span<const VisitCandidate> authors,
                                             std::int64_t now, double secondsPerVisit,
                                             std::int64_t longestGap) {
    std::vector<std::pair<std::int64_t, std::size_t>> deadlines;
    deadlines.reserve(authors.size());
    for (std::size_t i = 0; i < authors.size(); ++i) {
        deadlines.emplace_back(*authors[i].lastVisit + longestGap, i);
    }
    std::sort(deadlines.begin(), deadlines.end());
    const double step = std::max(1.0, secondsPerVisit) * kFloorSafety;
    for (std::size_t k = 0; k < deadlines.size(); ++k) {
        const double reachedBy = static_cast<double>(now) + static_cast<double>(k + 2) * step;
        if (static_cast<double>(deadlines[k].first) < reachedBy) {
            return deadlines.front().second;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> ChooseNextVisit(std::span<const VisitCandidate> authors,
                                           std::int64_t now, double secondsPerVisit,
                                           const VisitPlan& plan) {
    if (authors.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < authors.size(); ++i) {
        if (!authors[i].lastVisit) {
            return i;
        }
    }
    if (auto due = AuthorDueForFloor(authors, now, secondsPerVisit, plan.longestGapSeconds)) {
        return due;
    }
    std::size_t best = 0;
    double bestPriority = -1;
    for (std::size_t i = 0; i < authors.size(); ++i) {
        const double priority = Priority(authors[i], now, plan.priority);
        // Between equals (visits within one second) the one waiting longer goes first.
        if (priority > bestPriority ||
            (priority == bestPriority && *authors[i].lastVisit < *authors[best].lastVisit)) {
            best = i;
            bestPriority = priority;
        }
    }
    return best;
}

std::vector<std::size_t> UpcomingVisits(std::span<const VisitCandidate> authors, std::int64_t now,
                                        double secondsPerVisit, std::size_t count,
                                        const VisitPlan& plan) {
    std::vector<VisitCandidate> ahead(authors.begin(), authors.end());
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < count; ++k) {
        const auto at = now + static_cast<std::int64_t>(static_cast<double>(k) * secondsPerVisit);
        const auto next = ChooseNextVisit(ahead, at, secondsPerVisit, plan);
        if (!next) {
            break;
        }
        order.push_back(*next);
        ahead[*next].lastVisit = at;
    }
    return order;
}

}  // namespace corvane::collect
