/*
 * Keeps a bounded record of visits and publish times, turns it into text and back, and estimates a
 * posting rate from it. Record keeps publish times distinct and ascending; ParseAuthorHistory
 * refuses text that breaks this order, and EstimatePostingRate takes the first time as the start
 * of what was observed. The estimate divides weighted videos by weighted time, both fading with
 * the same decay, with a prior added to each side.
 */
#include "collect/author_history.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvane::collect {

namespace {

constexpr std::string_view kFormatLine = "corvane author history 1";

// Consumes the number from the front of `rest`, so successive calls walk along a line.
// std::from_chars skips no spaces itself, and it reports a value too large for the type as an
// error, so an overflowing field fails here.
template <typename Number>
bool ReadNumber(std::string_view& rest, Number& value) {
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc()) {
        return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    return true;
}

bool ReadVisit(std::string_view line, AuthorVisit& visit) {
    int answered = 0;
    if (!ReadNumber(line, visit.at) || !ReadNumber(line, answered) ||
        !ReadNumber(line, visit.newVideos) || !ReadNumber(line, visit.newestPublished)) {
        return false;
    }
    // `visit` may already be partly filled when the result is false; the parser then drops it. The
    // empty check refuses text after the fourth number.
    visit.answered = answered == 1;
    return line.empty() && (answered == 0 || answered == 1) && visit.newVideos >= 0 &&
           visit.at >= 0 && visit.newestPublished >= 0;
}

// The weight of what is `age` seconds old: the newer, the more it says of today's habit.
double Weight(double age, const RateModel& model) {
    // A time ahead of `now` counts as age 0, so no weight exceeds 1. At an age of one decay time
    // the weight is about 0.37.
    return std::exp(-std::max(0.0, age) / model.decaySeconds);
}

// The weighted time observed since `since`: what the weights of its moments add up to.
double WeightedSpan(double since, double now, const RateModel& model) {
    // The integral of Weight over the span. It levels off at decaySeconds however long the span:
    // with a decay of 3 days, 3 days observed count as about 1.9.
    return model.decaySeconds * (1.0 - Weight(now - since, model));
}

}  // namespace

void AuthorHistory::Record(const AuthorVisit& visit, std::span<const std::int64_t> published) {
    visits.push_back(visit);
    if (visits.size() > kMaxVisits) {
        visits.erase(visits.begin(), visits.end() - kMaxVisits);
    }
    for (std::int64_t time : published) {
        if (time <= 0) {
            continue;
        }
        // The binary search needs the ascending order that inserting at this place preserves.
        const auto place = std::lower_bound(publishTimes.begin(), publishTimes.end(), time);
        if (place == publishTimes.end() || *place != time) {
            publishTimes.insert(place, time);
        }
    }
    // Trimmed only after all times are merged, so the order of `published` does not matter: 90
    // kept plus 30 new ones lose the 24 oldest.
    if (publishTimes.size() > kMaxPublishTimes) {
        publishTimes.erase(publishTimes.begin(), publishTimes.end() - kMaxPublishTimes);
    }
}

std::optional<std::int64_t> AuthorHistory::LastVisit() const {
    if (visits.empty()) {
        return std::nullopt;
    }
    return visits.back().at;
}

std::string AuthorHistoryText(const AuthorHistory& history) {
    std::string text(kFormatLine);
    text += '\n';
    for (const AuthorVisit& visit : history.visits) {
        text += "v " + std::to_string(visit.at) + ' ' + (visit.answered ? '1' : '0') + ' ' +
                std::to_string(visit.newVideos) + ' ' + std::to_string(visit.newestPublished) +
                '\n';
    }
    for (std::int64_t time : history.publishTimes) {
        text += "p " + std::to_string(time) + '\n';
    }
    return text;
}

std::optional<AuthorHistory> ParseAuthorHistory(std::string_view text) {
    // Every line, the last one too, ends with its LF: a file cut short is seen as such.
    if (!text.starts_with(kFormatLine) || !text.ends_with('\n')) {
        return std::nullopt;
    }
    text.remove_prefix(kFormatLine.size());
    if (text.empty() || text.front() != '\n') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    AuthorHistory history;
    while (!text.empty()) {
        // Always finds an LF, since the text was checked to end with one.
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.starts_with("v ")) {
            AuthorVisit visit;
            if (!ReadVisit(line.substr(2), visit) ||
                history.visits.size() == AuthorHistory::kMaxVisits) {
                return std::nullopt;
            }
            history.visits.push_back(visit);
        } else if (line.starts_with("p ")) {
            std::string_view rest = line.substr(2);
            std::int64_t time = 0;
            if (!ReadNumber(rest, time) || !rest.empty() || time <= 0 ||
                history.publishTimes.size() == AuthorHistory::kMaxPublishTimes ||
                (!history.publishTimes.empty() && time <= history.publishTimes.back())) {
                return std::nullopt;
            }
            history.publishTimes.push_back(time);
        } else {
            return std::nullopt;
        }
    }
    return history;
}

RateModel RateModelForDay(double daySeconds) {
    // With a day of 8640 seconds the scale is 0.1: decay 25920, prior time 15120. priorVideos is a
    // count and stays unscaled.
    const double scale = daySeconds / 86400.0;
    RateModel model;
    model.decaySeconds *= scale;
    model.priorSeconds *= scale;
    return model;
}

double EstimatePostingRate(const AuthorHistory& history, std::int64_t now, const RateModel& model) {
    const double at = static_cast<double>(now);
    double videos = 0;
    double observed = 0;
    if (!history.publishTimes.empty()) {
        // The lists show the newest videos only: what came before the oldest one kept is not
        // known, so the time observed starts there.
        for (std::int64_t time : history.publishTimes) {
            videos += Weight(at - static_cast<double>(time), model);
        }
        observed = WeightedSpan(static_cast<double>(history.publishTimes.front()), at, model);
    } else if (history.visits.size() > 1) {
        for (std::size_t i = 1; i < history.visits.size(); ++i) {
            videos += history.visits[i].newVideos *
                      Weight(at - static_cast<double>(history.visits[i].at), model);
        }
        observed = WeightedSpan(static_cast<double>(history.visits.front().at), at, model);
    }
    // The prior keeps the divisor above zero. With no history this gives 0.25 / 151200, one video
    // in 604800 seconds; a single video published right now gives 1.25 / 151200, about 0.71 a day.
    return (model.priorVideos + videos) / (model.priorSeconds + observed);
}

}  // namespace corvane::collect
