/*
 * Counts what the list answers seen during one visit brought, and reads the requested author's id
 * out of a request address. Begin sets the id and clears the counts, AnswerArrived and AnswerRead
 * add to them when Counts accepts the answer's id, and Take hands them over. One mutex guards the
 * id and the counts.
 */
#include "collect/visit_tally.h"

#include <utility>

namespace corvane::collect {

std::string ListedAuthorOf(std::string_view requestAddress) {
    const auto query = requestAddress.find('?');
    if (query == std::string_view::npos) {
        return {};
    }
    std::string_view rest = requestAddress.substr(query + 1);
    rest = rest.substr(0, rest.find('#'));
    constexpr std::string_view kName = "to_user_id=";
    while (!rest.empty()) {
        const auto end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        // The name must open the pair, and the value is returned undecoded:
        // "?a=1&to_user_id=42#top" gives "42".
        if (pair.starts_with(kName)) {
            return std::string(pair.substr(kName.size()));
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return {};
}

void VisitTally::Begin(std::string authorId) {
    std::lock_guard lock(mutex_);
    authorId_ = std::move(authorId);
    result_ = {};
}

// Takes no lock itself: its callers already hold mutex_, which one thread must not lock twice.
bool VisitTally::Counts(std::string_view authorId) const {
    return authorId_.empty() || authorId.empty() || authorId == authorId_;
}

void VisitTally::AnswerArrived(std::string_view authorId) {
    std::lock_guard lock(mutex_);
    if (Counts(authorId)) {
        ++result_.answers;
    }
}

void VisitTally::AnswerRead(std::string_view authorId, int newVideos,
                            std::span<const std::int64_t> publishTimes) {
    std::lock_guard lock(mutex_);
    if (!Counts(authorId)) {
        return;
    }
    ++result_.read;
    result_.newVideos += newVideos;
    result_.publishTimes.insert(result_.publishTimes.end(), publishTimes.begin(),
                                publishTimes.end());
}

bool VisitTally::Reading() const {
    std::lock_guard lock(mutex_);
    return result_.read < result_.answers;
}

VisitTally::Result VisitTally::Take() {
    std::lock_guard lock(mutex_);
    // The author id stays set, so until the next Begin a late answer of this author counts into
    // the emptied result.
    return std::exchange(result_, {});
}

}  // namespace corvane::collect
