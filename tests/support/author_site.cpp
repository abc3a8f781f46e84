/*
 * Plays an author's video pages and the two JSON interfaces behind them. The page served for an
 * author either lists the videos itself or runs a script that fetches them in batches as it is
 * scrolled. A request first copies what it needs under the mutex and then builds its answer
 * without it, so slow answers do not hold up the others. How many videos exist follows from the
 * author's publish times and a clock the test can replace. Group ids and titles are computed from
 * author id and video number, so a test can work out what to expect.
 */
#include "tests/support/author_site.h"

#include <algorithm>
#include <ctime>
#include <thread>

namespace corvane::test_support {

namespace {

// The most videos one list answer holds. The script's cards are 200px high, so a full batch is
// 6000px long, and in a lower window the next one is fetched only after scrolling near the end.
constexpr int kBatch = 30;

// The page mirrors what the real one does with the answers: a card per video, and the
// answer's raw text kept in #raw so a test can see what reached the page.
constexpr const char* kAuthorPageScript = R"JS(
const author = location.pathname.split('/')[2];
const list = document.getElementById('list');
// Put together here, so the page shows the mark only with its first card, as the site's
// does: a wait for it then ends once the list answer has reached the page.
const cardClass = ['Horizontal', 'Feed', 'Card'].join('');
let offset = 0, loading = false, more = true;
async function load() {
  if (loading || !more) return;
  loading = true;
  try {
    const answer = await fetch('/api/videov2/author/new_video_list?to_user_id=' + author +
                               '&offset=' + offset);
    const text = await answer.text();
    document.getElementById('raw').textContent = text;
    let data = null;
    try { data = JSON.parse(text).data; } catch (e) { more = false; return; }
    for (const video of data.videoList) {
      const card = document.createElement('div');
      card.className = cardClass;
      card.style.height = '200px';
      card.textContent = video.title;
      list.appendChild(card);
    }
    offset += data.videoList.length;
    more = data.has_more;
  } finally {
    loading = false;
  }
}
addEventListener('scroll', () => {
  if (innerHeight + scrollY >= document.body.scrollHeight - 50) load();
});
load();
fetch('/api/videov2/hotsoon/video?to_user_id=' + author)
  .then(answer => answer.text())
  .then(text => { document.getElementById('small').textContent = text; });
)JS";

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Only quotes and backslashes are escaped, so a"b becomes "a\"b"; names and titles must
        // not contain control characters such as line breaks, which JSON forbids inside strings.
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// `extraMembers` goes in as it is, with its leading comma.
std::string VideoItem(const std::string& name, const std::string& title, const std::string& groupId,
                      const std::string& mediaIdMember, const char* groupIdKey = "group_id",
                      const std::string& extraMembers = "") {
    // Name and title are quoted here, while the ids and the extra members go in unescaped.
    // mediaIdMember is a whole member without commas around it, since the list and the small
    // videos carry their media id in different shapes.
    return "{\"media_name\":" + JsonString(name) + ",\"title\":" + JsonString(title) + ",\"" +
           groupIdKey + "\":\"" + groupId + "\"," + mediaIdMember +
           ",\"large_image_list\":[{\"url\":\"https://p.test/cover/" + groupId +
           ".jpg\"}],\"duration\":61" + extraMembers + "}";
}

// How many of the author's videos are out at `now`.
int PublishedVideos(const FakeAuthor& author, std::int64_t now) {
    // Without a schedule, the plain number of videos counts as published, whatever the time.
    if (author.publishTimes.empty()) {
        return author.videos;
    }
    // The times must be in ascending order. upper_bound finds the first one after now, so a video
    // is out from its very second on: with times 100, 200, 300 and now 200 the result is 2.
    return static_cast<int>(
        std::upper_bound(author.publishTimes.begin(), author.publishTimes.end(), now) -
        author.publishTimes.begin());
}

long long AuthorIdOf(const httplib::Request& request) {
    const std::string id = request.get_param_value("to_user_id");
    // A missing id becomes -1 rather than the 0 that atoll would give, so it is not mixed up with
    // author 0.
    return id.empty() ? -1 : std::atoll(id.c_str());
}

}  // namespace

void AuthorSite::AddRoutes(httplib::Server& routes) {
    routes.Get(R"(/home/(\d+)/video/)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   response.set_content(VideoPageOf(std::atoll(request.matches[1].str().c_str())),
                                        "text/html; charset=utf-8");
               });
    routes.Get("/api/videov2/author/new_video_list",
               [this](const httplib::Request& request, httplib::Response& response) {
                   const long long id = AuthorIdOf(request);
                   // A missing offset reads as 0 and so asks for the first batch.
                   const int offset = std::atoi(request.get_param_value("offset").c_str());
                   response.set_content(VideoListAnswer(id, offset), "application/json");
               });
    routes.Get("/api/videov2/hotsoon/video",
               [this](const httplib::Request& request, httplib::Response& response) {
                   response.set_content(SmallVideoAnswer(AuthorIdOf(request)), "application/json");
               });
}

// The page is the same for all authors: its script takes the id from the path, where
// /home/12/video/ splits so that part 2 is "12". An answer that is not JSON still lands in #raw,
// but ends the loading.
std::string AuthorSite::VideoPage() {
    return std::string(
               "<!DOCTYPE html><html><body style=\"margin:0\">"
               "<div id=\"list\"></div><pre id=\"raw\"></pre>"
               "<pre id=\"small\"></pre><script>") +
           kAuthorPageScript + "</script></body></html>";
}

std::string AuthorSite::RedesignedVideoPage(long long authorId, int videos) {
    std::string cards;
    // Counts down so that the newest video comes first: 3 videos give the numbers 2, 1, 0. The
    // cards are in the page from the start, so showing them makes no list request.
    for (int video = videos - 1; video >= 0; --video) {
        cards += "<div class=\"HorizontalFeedCard\">" + Title(authorId, video) + "</div>";
    }
    return "<!DOCTYPE html><html><body><div id=\"list\">" + cards + "</div></body></html>";
}

std::string AuthorSite::VideoPageOf(long long authorId) const {
    FakeAuthor author;
    // An unknown author gets the page with the script, whose list request is then answered with an
    // empty list.
    if (Find(authorId, author) && !author.asksForList) {
        return RedesignedVideoPage(authorId, PublishedVideos(author, Now()));
    }
    return VideoPage();
}

void AuthorSite::SetAuthor(long long id, FakeAuthor author) {
    std::lock_guard lock(mutex_);
    authors_[id] = std::move(author);
}

// An empty function brings back the system clock.
void AuthorSite::SetClock(std::function<std::int64_t()> secondsSince1970) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(secondsSince1970);
}

std::int64_t AuthorSite::Now() const {
    std::function<std::int64_t()> clock;
    {
        std::lock_guard lock(mutex_);
        // The clock is copied and then called without the lock, so a test's clock may itself use
        // this site.
        clock = clock_;
    }
    return clock ? clock() : static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t AuthorSite::PastPublishTime(int index) {
    // One day of 86400 seconds per number, so a higher number is a later video, in line with the
    // newest-first lists.
    return kPastPublishTime + static_cast<std::int64_t>(index) * 86400;
}

std::string AuthorSite::GroupId(long long authorId, int index) {
    // Leaves each author 100000 numbers: author 12, video 3 gives 6100000000001200003. An index of
    // 100000 or more would run into the next author's ids. The newer and the small videos use the
    // same scheme from other starting values, which keeps the three kinds apart for ordinary
    // author ids.
    return std::to_string(6100000000000000000LL + authorId * 100000 + index);
}

std::string AuthorSite::NewerGroupId(long long authorId, int index) {
    return std::to_string(7100000000000000000LL + authorId * 100000 + index);
}

std::string AuthorSite::SmallGroupId(long long authorId, int index) {
    return std::to_string(6200000000000000000LL + authorId * 100000 + index);
}

std::string AuthorSite::Title(long long authorId, int index) {
    return "作者" + std::to_string(authorId) + "的视频？" + std::to_string(index) + "?";
}

std::string AuthorSite::SmallTitle(long long authorId, int index) {
    return "小视频?" + std::to_string(authorId) + "?" + std::to_string(index);
}

int AuthorSite::ListAnswers(long long authorId) const {
    std::lock_guard lock(mutex_);
    // Uses find() because operator[] would add an entry, which a const method cannot do.
    auto found = listAnswers_.find(authorId);
    return found == listAnswers_.end() ? 0 : found->second;
}

std::vector<AuthorSite::Clock::time_point> AuthorSite::ListVisits(long long authorId) const {
    std::lock_guard lock(mutex_);
    auto found = listVisits_.find(authorId);
    return found == listVisits_.end() ? std::vector<Clock::time_point>() : found->second;
}

// Copies the author out under the lock so that the caller can go on without it. When the id is
// unknown, the caller's object is left as it was.
bool AuthorSite::Find(long long authorId, FakeAuthor& author) const {
    std::lock_guard lock(mutex_);
    auto found = authors_.find(authorId);
    if (found == authors_.end()) {
        return false;
    }
    author = found->second;
    return true;
}

struct AuthorSite::Listing {
    std::string name;
    std::string brokenBody;
    std::chrono::milliseconds answerDelay{0};
    bool newerIds = false;
    bool listsPublishTime = true;
    int published = 0;
    // The videos of this answer, newest first: their numbers and publish times.
    std::vector<std::pair<int, std::int64_t>> videos;
};

// Only the answer's own videos are copied: a schedule may hold thousands.
void AuthorSite::TakeListing(long long authorId, int offset, std::int64_t now, Listing& listing) {
    std::lock_guard lock(mutex_);
    // Counted before the author is looked up, so requests for unknown authors and those answered
    // with a broken body are included.
    ++listAnswers_[authorId];
    // Only a request for the start of the list counts as a visit; the later batches of the same
    // page have a positive offset.
    if (offset <= 0) {
        listVisits_[authorId].push_back(Clock::now());
    }
    auto found = authors_.find(authorId);
    if (found == authors_.end()) {
        return;  // an unknown author: an empty list
    }
    const FakeAuthor& author = found->second;
    listing.name = author.name;
    listing.brokenBody = author.brokenBody;
    listing.answerDelay = author.answerDelay;
    listing.newerIds = author.newerIds;
    listing.listsPublishTime = author.listsPublishTime;
    listing.published = PublishedVideos(author, now);
    // With 70 videos out and offset 60, the positions run from 60 to 69 and give the videos 9 down
    // to 0. An offset past the end leaves the list empty.
    const int end = std::min(listing.published, offset + kBatch);
    for (int position = std::max(offset, 0); position < end; ++position) {
        // Newest first: a video published later comes on top, the others keep their ids.
        const int video = listing.published - 1 - position;
        // The index is within the schedule, because published never exceeds its size when there is
        // one.
        listing.videos.emplace_back(video, author.publishTimes.empty()
                                               ? PastPublishTime(video)
                                               : author.publishTimes[video]);
    }
}

std::string AuthorSite::VideoListAnswer(long long authorId, int offset) {
    Listing listing;
    // Taken before the delay, so a slow answer shows the videos that were out when the request
    // came in.
    TakeListing(authorId, offset, Now(), listing);
    if (listing.answerDelay.count() > 0) {
        // Sleeps without the mutex, so other requests and the test's own calls go on meanwhile.
        std::this_thread::sleep_for(listing.answerDelay);
    }
    // A broken body replaces the whole answer, but only after the delay, so the two can be
    // combined.
    if (!listing.brokenBody.empty()) {
        return listing.brokenBody;
    }
    std::string items;
    for (const auto& [video, publishTime] : listing.videos) {
        if (!items.empty()) {
            items += ',';
        }
        // The newer ids differ both in their range and in the name of the member that holds them;
        // the video id follows the group id in either case.
        const std::string groupId =
            listing.newerIds ? NewerGroupId(authorId, video) : GroupId(authorId, video);
        items += VideoItem(
            listing.name, Title(authorId, video), groupId, "\"video_id\":\"v0" + groupId + "\"",
            listing.newerIds ? "gid" : "group_id",
            listing.listsPublishTime ? ",\"publish_time\":" + std::to_string(publishTime) : "");
    }
    // Compares the end of this batch with all that is out: of 70 videos, offset 30 gives 60 and
    // more to come, offset 60 gives 70 and the end. For an unknown author 0 < 0 ends the list at
    // once.
    const bool more =
        std::max(offset, 0) + static_cast<int>(listing.videos.size()) < listing.published;
    return "{\"message\":\"success\",\"data\":{\"videoList\":[" + items +
           "],\"has_more\":" + (more ? "true" : "false") + "}}";
}

std::string AuthorSite::SmallVideoAnswer(long long authorId) {
    FakeAuthor author;
    // For an unknown author the defaults of FakeAuthor stay in place and decide the answer.
    Find(authorId, author);
    std::string items;
    for (int i = 0; i < author.smallVideos; ++i) {
        if (!items.empty()) {
            items += ',';
        }
        // Here the media id sits inside a "video" object, unlike the plain "video_id" member of
        // the list answer.
        items += VideoItem(author.name, SmallTitle(authorId, i), SmallGroupId(authorId, i),
                           "\"video\":{\"video_id\":\"v1" + SmallGroupId(authorId, i) + "\"}");
    }
    // The items are one level deeper than the page's list, under data.data, and come all at once
    // without has_more.
    return "{\"message\":\"success\",\"data\":{\"data\":[" + items + "]}}";
}

}  // namespace corvane::test_support
