#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

// A stand-in for what the author filter reads: the site's search and channel pages with
// their authors' names, the authors' home pages with their header, nickname and video
// cards, and Haokan's web search.
namespace corvane::test_support {

struct FilterAuthor {
    std::string nickname;
    std::string followers;  // the third item of the header, in the page's wording
    // The page's script draws the header this long after the page loaded; negative: never.
    int headerDelayMs = 0;
    std::vector<std::string> titles;  // one video card each, newest first
    std::string date;                 // of the newest card
};

// An author's name as the search and channel pages link it.
std::string UserLink(const std::string& id);

class AuthorFilterSite {
public:
    // The home page of an author this site does not know, by id.
    using OtherAuthorPage = std::function<std::string(const std::string& id)>;

    // Adds /search/<keyword>/, /channel/<name>/, /home/<id>/video/ and Haokan's
    // /web/search/page to `routes`; the site must outlive the server. A server has one
    // handler for /home/: another stand-in that serves author pages too registers after
    // this one and answers through `otherAuthors`. Without it an unknown author's page
    // has neither header nor cards.
    void AddRoutes(httplib::Server& routes, OtherAuthorPage otherAuthors = {});

    // The body of the search page of `keyword` (the text before it is percent-encoded)
    // and of the channel page /channel/<name>/.
    void SetSearchPage(const std::string& keyword, std::string body);
    void SetChannelPage(const std::string& name, std::string body);
    void SetAuthor(const std::string& id, FilterAuthor author);
    // How often Haokan's search shows `title`; 1 when not set.
    void SetHaokanCount(const std::string& title, int count);

    int HomePageVisits() const;

private:
    std::string HomePage(const std::string& id);

    mutable std::mutex mutex_;
    OtherAuthorPage otherAuthors_;
    std::map<std::string, std::string> searchPages_;
    std::map<std::string, std::string> channelPages_;
    std::map<std::string, FilterAuthor> authors_;
    std::map<std::string, int> haokanCounts_;
    int homeVisits_ = 0;
};

}  // namespace corvane::test_support
