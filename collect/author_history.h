#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the author monitor learned of one author over its visits, and the posting rate it
// estimates from that. Times are seconds since 1970.
namespace corvane::collect {

struct AuthorVisit {
    std::int64_t at = 0;               // when the author's page was opened
    bool answered = false;             // a list answer came
    int newVideos = 0;                 // listed videos that were not known before
    std::int64_t newestPublished = 0;  // 0: no publish time was listed
};

// Bounded: a history never grows past its last kMaxVisits visits and its kMaxPublishTimes
// newest publish times, so its file stays small whoever the author is.
struct AuthorHistory {
    static constexpr std::size_t kMaxVisits = 64;
    static constexpr std::size_t kMaxPublishTimes = 96;

    std::vector<AuthorVisit> visits;         // oldest first
    std::vector<std::int64_t> publishTimes;  // distinct, ascending

    // Adds a visit and the publish times its answers listed (every listed video, known or
    // new: a list shows the author's newest, which is what tells the habit).
    void Record(const AuthorVisit& visit, std::span<const std::int64_t> published);

    std::optional<std::int64_t> LastVisit() const;
    bool Empty() const { return visits.empty(); }
};

// The history as its file holds it: a first line naming the format, then one line per visit
// ("v <at> <answered 0|1> <new> <newest>") and per publish time ("p <time>").
std::string AuthorHistoryText(const AuthorHistory& history);
// Nothing for text that is not such a file, or is cut short, or holds more than a history
// may: a damaged file counts as no history at all rather than a wrong one.
std::optional<AuthorHistory> ParseAuthorHistory(std::string_view text);

// How the rate estimate weighs what it saw. A publication `age` seconds old counts
// exp(-age / decay); the prior stands for `priorVideos` seen over `priorSeconds`, so that an
// author with little history is neither written off nor taken for a frequent poster.
struct RateModel {
    double decaySeconds = 3 * 86400.0;
    double priorVideos = 0.25;
    double priorSeconds = 7 * 86400.0 * 0.25;  // one video a week
};

// The model with its times in days of `daySeconds` (86400: the defaults above), for a
// stand-in site whose authors post in faster time.
RateModel RateModelForDay(double daySeconds);

// Videos per second the author is expected to publish now. From publish times when the
// answers listed them; else from the new videos each visit found after the first (the first
// finds the backlog, not the habit).
double EstimatePostingRate(const AuthorHistory& history, std::int64_t now,
                           const RateModel& model = {});

}  // namespace corvane::collect
