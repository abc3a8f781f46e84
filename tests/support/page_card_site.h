#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include <httplib.h>

// A stand-in for the site's search, keyword and channel pages: cards laid out the way the
// collectors cut them, pages whose text a test changes between reads, and a video page for
// every numeric id whose HTML names the media id "v0" + id (and, when asked, whose state
// lists a rendition).
namespace corvane::test_support {

struct CardFields {
    std::string id;
    std::string titleHtml;  // the title as it stands inside its span, tags and all
    std::string author;
    std::string date;
    std::string views;  // the number before "次观看"
    std::string cover;
    std::string duration;
};

// One card of each kind of page.
std::string SearchPageCard(const CardFields& card);
std::string KeywordPageCard(const CardFields& card);
std::string ChannelPageCard(const CardFields& card);
// A whole page around `cards`.
std::string CardPage(const std::string& cards);

class PageCardSite {
public:
    // Adds /pages/<name> and the video pages to `routes`; the site must outlive the server.
    void AddRoutes(httplib::Server& routes);

    // What /pages/<name> serves from now on.
    void SetPage(const std::string& name, std::string html);
    // From now on every video page's state (window._SSR_HYDRATED_DATA) offers one rendition,
    // `base` + "/media/" + id; empty: no state.
    void SetMediaBase(std::string base);
    // The video pages hold their answer this long (a slow site).
    void SetVideoPageDelay(std::chrono::milliseconds delay);

    // Times the video page of `id` was asked for, and all video pages together.
    int VideoPageVisits(const std::string& id) const;
    int VideoPageVisits() const;
    int PageVisits(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    std::map<std::string, int> pageVisits_;
    std::map<std::string, int> videoVisits_;
    std::chrono::milliseconds videoDelay_{0};
    std::string mediaBase_;
};

}  // namespace corvane::test_support
