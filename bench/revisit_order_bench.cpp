// The author monitor's two orders over a simulated week, in the program's own code: the
// choice of the next author is collect::ChooseNextVisit, the estimate
// collect::EstimatePostingRate over a collect::AuthorHistory filled visit by visit as the
// monitor fills it (every listed publish time, the new videos, the newest time).
//
// 1,000 authors post as Poisson processes; their rates are log-normal around a median of
// one video a week (σ = 1.4, so the top 1 % post three and more a day). Ten of the busiest
// fifth stop posting on day 2, ten silent authors start on day 3 at two a day. Every author
// has 60 days of videos before the week begins, so the first visit lists a backlog, as the
// site's list of the newest 30 does. One visit every 10 s (the default pause), each listing
// the author's newest 30.
//
// Measured for videos published from day 1 to day 6 (the first round over the list lies
// before, and every video has a day to be found): the delay from publication to the visit
// that finds it, mean and 90th percentile, and the longest gap between two visits of one
// author. Orders:
//   list order         the pass in list order, one author after the other
//   √ rule             the order by posting rate as the program runs it (kAccumulatedDelay)
//   rate × wait        the same with kExpectedVideos
//   √ rule, true rates the √ rule told the true rates: what a perfect estimate would give
// and, for reference, what visits in proportion to √rate achieve at best for these rates
// with no 24-hour floor (mean only): (Σ√λ)² / (n Σλ) of list order's mean.
//
// The estimates of the authors not visited are brought up to date every 10 simulated
// minutes (the decay of 3 days moves them by 0.2 % meanwhile); the visited author's at once.
//
//   revisit_order_bench [--authors N] [--days D] [--seed S] [--sigma X] [--decay-days T]
//                       [--prior-videos V] [--prior-days P]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "collect/author_history.h"
#include "collect/visit_planner.h"

namespace {

using corvane::collect::AuthorHistory;
using corvane::collect::AuthorVisit;
using corvane::collect::ChooseNextVisit;
using corvane::collect::EstimatePostingRate;
using corvane::collect::VisitCandidate;
using corvane::collect::VisitPlan;
using corvane::collect::VisitPriority;

constexpr double kDay = 86400.0;
constexpr std::int64_t kStart = 1'800'000'000;  // the week's first second
constexpr int kListed = 30;
constexpr double kVisitSeconds = 10;
constexpr double kRefreshSeconds = 600;

struct Options {
    int authors = 1000;
    int days = 7;
    std::uint64_t seed = 7;
    double sigma = 1.4;
    corvane::collect::RateModel model;  // the program's unless told otherwise
};

struct Author {
    std::vector<std::int64_t> published;  // ascending
    double rateBefore = 0;                // per second, before the change
    double rateAfter = 0;                 // per second, from changeAt on
    double changeAt = 0;                  // seconds after kStart
};

// Written out rather than std::normal_distribution, whose numbers differ between libraries.
double Normal(std::mt19937_64& random) {
    const double u1 = (static_cast<double>(random() >> 11) + 0.5) / 9007199254740992.0;
    const double u2 = (static_cast<double>(random() >> 11) + 0.5) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

double Uniform(std::mt19937_64& random) {
    return (static_cast<double>(random() >> 11) + 0.5) / 9007199254740992.0;
}

void Publish(Author& author, std::mt19937_64& random, double from, double to, double rate) {
    if (rate <= 0) {
        return;
    }
    for (double at = from - std::log(Uniform(random)) / rate; at < to;
         at -= std::log(Uniform(random)) / rate) {
        author.published.push_back(kStart + static_cast<std::int64_t>(at));
    }
}

std::vector<Author> MakeAuthors(const Options& options) {
    std::mt19937_64 random(options.seed);
    std::vector<Author> authors(static_cast<std::size_t>(options.authors));
    const double median = 1.0 / 7.0 / kDay;
    for (Author& author : authors) {
        author.rateBefore = median * std::exp(options.sigma * Normal(random));
        author.rateAfter = author.rateBefore;
        author.changeAt = options.days * kDay;
    }
    // Ten of the busiest fifth stop; ten silent ones start.
    std::vector<std::size_t> byRate(authors.size());
    std::iota(byRate.begin(), byRate.end(), 0);
    std::sort(byRate.begin(), byRate.end(), [&](std::size_t a, std::size_t b) {
        return authors[a].rateBefore > authors[b].rateBefore;
    });
    const std::size_t changing = std::max<std::size_t>(1, authors.size() / 100);
    for (std::size_t k = 0; k < changing; ++k) {
        Author& stopping = authors[byRate[k * authors.size() / 5 / changing]];
        stopping.rateAfter = 0;
        stopping.changeAt = 2 * kDay;
        Author& starting = authors[byRate[authors.size() - 1 - k]];
        starting.rateBefore = 0;
        starting.rateAfter = 2.0 / kDay;
        starting.changeAt = 3 * kDay;
    }
    for (Author& author : authors) {
        Publish(author, random, -60 * kDay, author.changeAt, author.rateBefore);
        Publish(author, random, author.changeAt, options.days * kDay, author.rateAfter);
    }
    return authors;
}

double TrueRate(const Author& author, double at) {
    return at < author.changeAt ? author.rateBefore : author.rateAfter;
}

enum class Order { kList, kSquareRoot, kExpected, kSquareRootTrueRates };

struct Result {
    std::vector<double> delays;  // hours
    double longestGap = 0;       // hours
    int missed = 0;              // pushed out of the list of 30 before a visit
};

Result Simulate(const std::vector<Author>& authors, Order order, const Options& options) {
    const std::size_t n = authors.size();
    std::vector<AuthorHistory> histories(n);
    std::vector<VisitCandidate> candidates(n);
    std::vector<std::size_t> seenUpTo(n, 0);  // published[0, seenUpTo) are known
    std::vector<std::int64_t> lastVisit(n, -1);
    Result result;
    const double end = options.days * kDay;
    const VisitPlan plan{order == Order::kExpected ? VisitPriority::kExpectedVideos
                                                   : VisitPriority::kAccumulatedDelay};
    std::size_t nextInList = 0;
    double refreshedAt = -kRefreshSeconds;
    for (double clock = 0; clock < end; clock += kVisitSeconds) {
        const auto now = kStart + static_cast<std::int64_t>(clock);
        std::size_t chosen = 0;
        if (order == Order::kList) {
            chosen = nextInList;
            nextInList = (nextInList + 1) % n;
        } else {
            if (clock - refreshedAt >= kRefreshSeconds) {
                for (std::size_t i = 0; i < n; ++i) {
                    candidates[i].ratePerSecond =
                        order == Order::kSquareRootTrueRates
                            ? TrueRate(authors[i], clock)
                            : EstimatePostingRate(histories[i], now, options.model);
                }
                refreshedAt = clock;
            }
            chosen = *ChooseNextVisit(candidates, now, kVisitSeconds, plan);
        }
        const Author& author = authors[chosen];
        // The list: the newest 30 published by now.
        const auto available = static_cast<std::size_t>(
            std::upper_bound(author.published.begin(), author.published.end(), now) -
            author.published.begin());
        const std::size_t firstListed = available > kListed ? available - kListed : 0;
        AuthorVisit visit{now, true, 0, 0};
        std::vector<std::int64_t> listed(author.published.begin() + firstListed,
                                         author.published.begin() + available);
        if (!listed.empty()) {
            visit.newestPublished = listed.back();
        }
        for (std::size_t v = seenUpTo[chosen]; v < available; ++v) {
            const double publishedAt = static_cast<double>(author.published[v] - kStart);
            const bool measured = publishedAt >= kDay && publishedAt < end - kDay;
            if (v < firstListed) {
                result.missed += measured ? 1 : 0;
                continue;
            }
            ++visit.newVideos;
            if (measured) {
                result.delays.push_back((clock - publishedAt) / 3600.0);
            }
        }
        seenUpTo[chosen] = std::max(seenUpTo[chosen], available);
        if (lastVisit[chosen] >= 0) {
            result.longestGap =
                std::max(result.longestGap, static_cast<double>(now - lastVisit[chosen]) / 3600.0);
        }
        lastVisit[chosen] = now;
        histories[chosen].Record(visit, listed);
        candidates[chosen].lastVisit = now;
        if (order != Order::kList && order != Order::kSquareRootTrueRates) {
            candidates[chosen].ratePerSecond =
                EstimatePostingRate(histories[chosen], now, options.model);
        }
    }
    // Videos in the measured days no visit found by the end: their delay is at least this.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t v = seenUpTo[i]; v < authors[i].published.size(); ++v) {
            const double publishedAt = static_cast<double>(authors[i].published[v] - kStart);
            if (publishedAt >= kDay && publishedAt < end - kDay) {
                result.delays.push_back((end - publishedAt) / 3600.0);
            }
        }
        if (lastVisit[i] >= 0) {
            result.longestGap = std::max(
                result.longestGap, (end - static_cast<double>(lastVisit[i] - kStart)) / 3600.0);
        }
    }
    return result;
}

double Mean(const std::vector<double>& values) {
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--authors") == 0) {
            options.authors = std::max(2, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--days") == 0) {
            options.days = std::max(3, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            options.seed = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--sigma") == 0) {
            options.sigma = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--decay-days") == 0) {
            options.model.decaySeconds = std::atof(argv[i + 1]) * kDay;
        } else if (std::strcmp(argv[i], "--prior-videos") == 0) {
            options.model.priorVideos = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--prior-days") == 0) {
            options.model.priorSeconds = std::atof(argv[i + 1]) * kDay;
        }
    }
    const std::vector<Author> authors = MakeAuthors(options);
    std::vector<double> weekRates;
    for (const Author& author : authors) {
        weekRates.push_back(TrueRate(author, kDay) * kDay);
    }
    std::vector<double> sorted = weekRates;
    std::sort(sorted.begin(), sorted.end());
    double rootSum = 0;
    for (double rate : weekRates) {
        rootSum += std::sqrt(rate);
    }
    const double rateSum = std::accumulate(weekRates.begin(), weekRates.end(), 0.0);
    std::printf(
        "%d authors, %d days, one visit every %.0f s; videos a day: median %.3f, 99th "
        "percentile %.2f, most %.2f, all together %.0f\n\n",
        options.authors, options.days, kVisitSeconds, Percentile(sorted, 0.5),
        Percentile(sorted, 0.99), sorted.back(), rateSum);

    const struct {
        Order order;
        const char* name;
    } orders[] = {{Order::kList, "list order"},
                  {Order::kSquareRoot, "√ rule (the program's)"},
                  {Order::kExpected, "rate × wait"},
                  {Order::kSquareRootTrueRates, "√ rule, true rates"}};
    std::printf("%-24s %8s %10s %10s %13s %10s %10s %7s\n", "order", "videos", "mean (h)",
                "p90 (h)", "longest gap", "mean/list", "p90/list", "missed");
    double listMean = 0;
    double listP90 = 0;
    for (const auto& [order, name] : orders) {
        const Result result = Simulate(authors, order, options);
        const double mean = Mean(result.delays);
        const double p90 = Percentile(result.delays, 0.9);
        if (order == Order::kList) {
            listMean = mean;
            listP90 = p90;
        }
        std::printf("%-24s %8zu %10.3f %10.3f %11.2f h %10.3f %10.3f %7d\n", name,
                    result.delays.size(), mean, p90, result.longestGap, mean / listMean,
                    p90 / listP90, result.missed);
    }
    std::printf(
        "\nVisits in proportion to √rate with no floor reach at best %.3f of list order's "
        "mean for these rates.\n",
        rootSum * rootSum / (static_cast<double>(options.authors) * rateSum));
    return 0;
}
