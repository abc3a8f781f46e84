#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::collect {

// The author id a video-list request asks for (its to_user_id); empty when it names none.
std::string ListedAuthorOf(std::string_view requestAddress);

// What the list answers of the author being visited brought. The monitor begins a visit and
// takes the result after it; the answers are read meanwhile on the kit's threads. An answer
// that names another author (a late one of the author before) is not counted.
class VisitTally {
public:
    struct Result {
        int answers = 0;  // answers that reached the page
        int read = 0;     // of them, read and admitted
        int newVideos = 0;
        std::vector<std::int64_t> publishTimes;  // of every listed video that had one
    };

    // `authorId` is the id the visited page asks for; empty: every answer counts.
    void Begin(std::string authorId);
    void AnswerArrived(std::string_view authorId);
    void AnswerRead(std::string_view authorId, int newVideos,
                    std::span<const std::int64_t> publishTimes);
    // True while an answer that arrived is still being read.
    bool Reading() const;
    Result Take();

private:
    bool Counts(std::string_view authorId) const;

    mutable std::mutex mutex_;
    std::string authorId_;
    Result result_;
};

}  // namespace corvane::collect
