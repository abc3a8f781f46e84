#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>

// A stand-in for the site's author pages: an author's video page whose script asks the
// video-list API for 30 videos at a time (more whenever it is scrolled to the end) and
// the small-video API once, and renders what they answer as cards. Each listed video
// carries its publish_time, as the site's do; an author given a schedule publishes over
// time, so the list grows, newest first, as the clock passes each publish time.
namespace corvane::test_support {

struct FakeAuthor {
    FakeAuthor() = default;
    FakeAuthor(std::string authorName, int videoCount, int smallVideoCount = 0)
        : name(std::move(authorName)), videos(videoCount), smallVideos(smallVideoCount) {}

    std::string name;
    int videos = 0;  // numbered from 0 in the order published; listed newest first
    // Seconds since 1970, ascending, one per video in the order published. When set, the
    // author has published those whose time has come, and `videos` is not read. Without
    // it video `index` was published at kPastPublishTime + index days.
    std::vector<std::int64_t> publishTimes;
    // False: the list answer's items carry no publish_time (as some answers come).
    bool listsPublishTime = true;
    int smallVideos = 0;  // in the small-video list
    // The video-list API answers this instead of JSON (a broken answer).
    std::string brokenBody;
    // The video-list API holds its answer this long (a slow site).
    std::chrono::milliseconds answerDelay{0};
    // False: the author's page is of a redesigned site that lists the videos in the page
    // itself and never asks the video-list API (nor the small-video one).
    bool asksForList = true;
    // True: the author's videos were published since August 2021, so their ids begin with
    // 7, and the list names each by "gid" instead of "group_id", as answers since do.
    bool newerIds = false;
};

// When video 0 of an author without a schedule was published: September 2020.
inline constexpr std::int64_t kPastPublishTime = 1600000000;

class AuthorSite {
public:
    using Clock = std::chrono::steady_clock;

    // Adds the pages and APIs to `routes`; the site must outlive the server.
    void AddRoutes(httplib::Server& routes);

    void SetAuthor(long long id, FakeAuthor author);
    // What the site takes for now, in seconds since 1970 (the wall clock unless set).
    void SetClock(std::function<std::int64_t()> secondsSince1970);

    // The publish time the list gives video `index` of an author without a schedule.
    static std::int64_t PastPublishTime(int index);

    // The video page of any author: its script asks the APIs for the author of its path.
    static std::string VideoPage();
    // The video page of a redesigned site: the cards of the author's first `videos`
    // videos in the page, no request.
    static std::string RedesignedVideoPage(long long authorId, int videos);
    // The video page this site serves for the author: redesigned or not, as set.
    std::string VideoPageOf(long long authorId) const;

    // The group id of the author's video `index` (from 0, the first published), and of a
    // small video.
    static std::string GroupId(long long authorId, int index);
    // The group id of video `index` of an author with newerIds.
    static std::string NewerGroupId(long long authorId, int index);
    static std::string SmallGroupId(long long authorId, int index);
    static std::string Title(long long authorId, int index);
    // A small video's title, with question marks in it.
    static std::string SmallTitle(long long authorId, int index);

    // Answers of the video-list API given for this author so far.
    int ListAnswers(long long authorId) const;
    // When the author's list was asked for from its start (offset 0): one per visit.
    std::vector<Clock::time_point> ListVisits(long long authorId) const;

private:
    // What an answer needs of an author, taken under the lock.
    struct Listing;
    std::string VideoListAnswer(long long authorId, int offset);
    void TakeListing(long long authorId, int offset, std::int64_t now, Listing& listing);
    std::string SmallVideoAnswer(long long authorId);
    bool Find(long long authorId, FakeAuthor& author) const;
    std::int64_t Now() const;

    mutable std::mutex mutex_;
    std::map<long long, FakeAuthor> authors_;
    std::map<long long, int> listAnswers_;
    std::map<long long, std::vector<Clock::time_point>> listVisits_;
    std::function<std::int64_t()> clock_;
};

}  // namespace corvane::test_support
