/*
 * Builds HTML cards in three layouts and serves pages made of them, along with a page for each
 * numeric video id. Tests change the contents, the media base and the delay through setters while
 * the server's threads answer requests, so one mutex guards the settings and the visit counters.
 * Handlers copy what they need under that lock and build or send the answer after releasing it.
 */
#include "tests/support/page_card_site.h"

#include <thread>

#include "util/base64.h"

namespace corvane::test_support {

namespace {

// Both tags are left open: the card builders add the text and the closing span.
constexpr const char* kCoverTag = "<span class=\"HorizontalFeedCard__coverWrapper__RBTag\">";
constexpr const char* kStatistics =
    "<span class=\"HorizontalFeedCard-accessories-bottomInfo__statistics\">";

}  // namespace

// Here the cover link closes before the duration tag, and the date has a paragraph of its own,
// apart from the views. Fields go in unescaped, so titleHtml can carry tags, and the other fields
// must already be valid HTML.
std::string SearchPageCard(const CardFields& card) {
    return "<div class=\"HorizontalFeedCard CardListItem\"><div "
           "class=\"HorizontalFeedCard__coverWrapper\"><a href=\"/" +
           card.id + "\"><img src=\"" + card.cover + "\"></a>" + kCoverTag + card.duration +
           "</span></div><div class=\"HorizontalFeedCard__contentWrapper\"><a href=\"/" + card.id +
           "\"><h2 data-disable_default=\"true\"><span>" + card.titleHtml +
           "</span></h2></a><p class=\"VideoListItem__info__anchor\"><a href=\"/home/1\">" +
           card.author + "</a></p><p class=\"VideoListItem__info__time\">" + card.date +
           "</p><div class=\"accessories\">" + kStatistics + card.views +
           "次观看</span></div></div></div>";
}

// Unlike the search card, the duration lies inside the cover link, and the date follows the views
// within the statistics span. Views "12" and date "2024" give "12次观看", a separator between two
// non-breaking spaces, then "2024". The author stands both in the title attribute and in the link
// text.
std::string KeywordPageCard(const CardFields& card) {
    return "<div class=\"HorizontalFeedCard CardListItem\"><div "
           "class=\"HorizontalFeedCard__coverWrapper\"><a href=\"/" +
           card.id + "\" class=\"cover\"><img src=\"" + card.cover + "\">" + kCoverTag +
           card.duration + "</span></a></div><div class=\"HorizontalFeedCard__contentWrapper\">" +
           "<a href=\"/" + card.id + "\" class=\"title\"><span>" + card.titleHtml +
           "</span></a><div class=\"accessories\"><a class=\"author\" href=\"/home/2\" title=\"" +
           card.author + "\">" + card.author + "</a>" + kStatistics + card.views +
           "次观看<span>&nbsp;·&nbsp;</span>" + card.date + "</span></div></div></div>";
}

// The card sits in an extra wrapper and has no content wrapper: cover, title, author and
// statistics are direct children of the card. Views and date share one span as on the keyword
// card.
std::string ChannelPageCard(const CardFields& card) {
    return "<div class=\"FeedContainer__itemWrapper\"><div class=\"HorizontalFeedCard\"><a "
           "href=\"/" +
           card.id + "\" class=\"cover\"><img src=\"" + card.cover + "\">" + kCoverTag +
           card.duration + "</span></a><a href=\"/" + card.id + "\" class=\"title\"><span>" +
           card.titleHtml +
           "</span></a><div class=\"HorizontalFeedCard__author-name\"><a href=\"/home/3\">" +
           card.author + "</a></div><div class=\"accessories\">" + kStatistics + card.views +
           "次观看<span>&nbsp;·&nbsp;</span>" + card.date + "</span></div></div></div>";
}

std::string CardPage(const std::string& cards) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><div "
           "class=\"list\">" +
           cards + "</div></body></html>";
}

// The handlers keep `this` and run on the server's threads, so they use the members only under the
// mutex.
void PageCardSite::AddRoutes(httplib::Server& routes) {
    // The name is a single path segment: /pages/a matches, /pages/a/b does not.
    routes.Get(R"(/pages/([^/]+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   std::string html;
                   {
                       std::lock_guard lock(mutex_);
                       const std::string name = request.matches[1];
                       // Counted even when no page of that name was set. Such a name gets a page
                       // with an empty list, not an error.
                       ++pageVisits_[name];
                       auto page = pages_.find(name);
                       html = page == pages_.end() ? CardPage("") : page->second;
                   }
                   response.set_content(html, "text/html; charset=utf-8");
               });
    // Only digits match, so this route cannot take over /pages/.
    routes.Get(R"(/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string id = request.matches[1];
        std::chrono::milliseconds delay{0};
        std::string mediaBase;
        {
            std::lock_guard lock(mutex_);
            // Counted on arrival, so a test can see the visit while the answer is still being
            // delayed.
            ++videoVisits_[id];
            delay = videoDelay_;
            mediaBase = mediaBase_;
        }
        // Sleeping without the lock lets other requests, setters and counters go on meanwhile. A
        // new delay applies to requests that arrive after it is set.
        std::this_thread::sleep_for(delay);
        // The page's state lists its renditions as the site's scripts assign them, members
        // left undefined and all.
        const std::string state =
            mediaBase.empty()
                ? std::string()
                : "<script>window._SSR_HYDRATED_DATA = {anyVideo: {gidInformation: {packerData: "
                  "{video: {title: undefined, videoResource: {normal: {video_list: {video_1: "
                  "{main_url: \"" +
                      util::EncodeBase64(mediaBase + "/media/" + id) +
                      "\"}, video_2: undefined}}}}}}}};</script>";
        // For id 123 the script names group_id "123" and video_id "v0123". With a media base set,
        // the state adds the Base64 form of that base followed by "/media/123".
        response.set_content(
            "<!DOCTYPE html><html><body><p>video</p><script>window.data = "
            "{\"group_id\":\"" +
                id + "\",\"video_id\":\"v0" + id + "\"};</script>" + state + "</body></html>",
            "text/html; charset=utf-8");
    });
}

// Replaces the text for later requests; the visit count of the name carries on.
void PageCardSite::SetPage(const std::string& name, std::string html) {
    std::lock_guard lock(mutex_);
    pages_[name] = std::move(html);
}

void PageCardSite::SetMediaBase(std::string base) {
    std::lock_guard lock(mutex_);
    mediaBase_ = std::move(base);
}

void PageCardSite::SetVideoPageDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    videoDelay_ = delay;
}

// Looks the id up without inserting it, so an id never asked for gives 0 and leaves no entry
// behind.
int PageCardSite::VideoPageVisits(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto visits = videoVisits_.find(id);
    return visits == videoVisits_.end() ? 0 : visits->second;
}

// Sums over the ids: two visits to one video and one to another give 3. Visits under /pages/ are
// counted apart.
int PageCardSite::VideoPageVisits() const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [id, visits] : videoVisits_) {
        total += visits;
    }
    return total;
}

int PageCardSite::PageVisits(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto visits = pageVisits_.find(name);
    return visits == pageVisits_.end() ? 0 : visits->second;
}

}  // namespace corvane::test_support
