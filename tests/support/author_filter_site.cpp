/*
 * Serves made-up search, channel and author pages, and a Haokan result page, from data the test
 * sets. The setters fill maps, and the route handlers look them up on each request, so a page may
 * be changed while the server runs. Handlers and test run on different threads, so both take the
 * same mutex. Keys without an entry still get a page, with an empty body, a single result or the
 * fallback for other authors.
 */
#include "tests/support/author_filter_site.h"

namespace corvane::test_support {

namespace {

std::string Page(const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>stand-in</title></head>"
           "<body>" +
           body + "</body></html>";
}

// The path segment as the browser sent it, %XX and all, as text.
std::string DecodePercent(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the %, otherwise the % is copied as it is. "%41b"
        // becomes "Ab": "41" is read as hexadecimal 65, and the loop then skips both digits.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Header(const FilterAuthor& author) {
    return "<div class=\"userDetailV3__header_x7f\"><span>120获赞</span><span>15关注</span><span>" +
           author.followers + "</span></div>";
}

// The link is the same on all cards, so cards differ only in title and date.
std::string Card(const std::string& title, const std::string& date) {
    return "<div class=\"HorizontalFeedCard\"><div class=\"HorizontalFeedCard__contentWrapper\">"
           "<a href=\"/7300000000000000001\"><span>" +
           title +
           "</span></a><div class=\"accessories\"><span class=\"statistics\">12万次观看<span> · "
           "</span>" +
           date + "</span></div></div></div>";
}

}  // namespace

// The id appears in the link and in the shown name: id 12 gives /home/12/ and 作者12.
std::string UserLink(const std::string& id) {
    return "<div class=\"card\"><a class=\"user__name\" href=\"/home/" + id + "/\">作者" + id +
           "</a></div>";
}

void AuthorFilterSite::AddRoutes(httplib::Server& routes, OtherAuthorPage otherAuthors) {
    {
        std::lock_guard lock(mutex_);
        otherAuthors_ = std::move(otherAuthors);
    }
    routes.Get(R"(/search/([^/]+)/)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   std::lock_guard lock(mutex_);
                   // The map is keyed by the plain keyword, so the segment is decoded before the
                   // lookup.
                   auto page = searchPages_.find(DecodePercent(request.matches[1]));
                   response.set_content(Page(page == searchPages_.end() ? "" : page->second),
                                        "text/html; charset=utf-8");
               });
    routes.Get(R"(/channel/([^/]+)/)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   std::lock_guard lock(mutex_);
                   auto page = channelPages_.find(request.matches[1]);
                   response.set_content(Page(page == channelPages_.end() ? "" : page->second),
                                        "text/html; charset=utf-8");
               });
    routes.Get(R"(/home/(\d+)/video/)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   // No lock here: HomePage() takes mutex_ itself, and a std::mutex must not be
                   // locked twice by one thread.
                   response.set_content(HomePage(request.matches[1]), "text/html; charset=utf-8");
               });
    // "视频" marks the loaded page; the counts come from #rooot.
    routes.Get(
        "/web/search/page", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string title = request.get_param_value("query");
            int count = 1;
            {
                std::lock_guard lock(mutex_);
                auto found = haokanCounts_.find(title);
                if (found != haokanCounts_.end()) {
                    count = found->second;
                }
            }
            std::string results;
            for (int i = 0; i < count; ++i) {
                // The number of these lines is the answer: a count of 3 repeats the title three
                // times, and 0 leaves #rooot empty below the same heading.
                results += "<div>" + title + "</div>";
            }
            response.set_content(Page("<h1>视频</h1><div id=\"rooot\">" + results + "</div>"),
                                 "text/html; charset=utf-8");
        });
}

std::string AuthorFilterSite::HomePage(const std::string& id) {
    std::lock_guard lock(mutex_);
    // Counted before the lookup, so visits to unknown authors are included.
    ++homeVisits_;
    auto found = authors_.find(id);
    if (found == authors_.end()) {
        // The callback runs with mutex_ held, so it must not call back into this site.
        return otherAuthors_ ? otherAuthors_(id) : Page("<button>关注</button>");
    }
    const FilterAuthor& author = found->second;
    std::string body = "<div class=\"userDetailV3__info\"><a class=\"user__name\" href=\"/home/" +
                       id + "/\">" + author.nickname + "</a><button>关注</button></div>";
    if (author.headerDelayMs == 0) {
        body += Header(author);
    } else if (author.headerDelayMs > 0) {
        // A template's content is inert, so the header is not part of the page until the script
        // clones it to the top of the body. With a delay of 500 it comes half a second after the
        // script ran; a negative delay matches neither branch and leaves the header out.
        body += "<template id=\"later\">" + Header(author) +
                "</template><script>setTimeout(() => document.body.prepend("
                "document.getElementById('later').content.cloneNode(true)), " +
                std::to_string(author.headerDelayMs) + ");</script>";
    }
    body += "<div class=\"list\">";
    for (std::size_t i = 0; i < author.titles.size(); ++i) {
        // Only the first card carries the author's date; the others get a fixed old one, so the
        // first stays the newest.
        body += Card(author.titles[i], i == 0 ? author.date : "一年前");
    }
    return Page(body + "</div>");
}

void AuthorFilterSite::SetSearchPage(const std::string& keyword, std::string body) {
    std::lock_guard lock(mutex_);
    searchPages_[keyword] = std::move(body);
}

void AuthorFilterSite::SetChannelPage(const std::string& name, std::string body) {
    std::lock_guard lock(mutex_);
    channelPages_[name] = std::move(body);
}

void AuthorFilterSite::SetAuthor(const std::string& id, FilterAuthor author) {
    std::lock_guard lock(mutex_);
    authors_[id] = std::move(author);
}

void AuthorFilterSite::SetHaokanCount(const std::string& title, int count) {
    std::lock_guard lock(mutex_);
    haokanCounts_[title] = count;
}

int AuthorFilterSite::HomePageVisits() const {
    std::lock_guard lock(mutex_);
    return homeVisits_;
}

}  // namespace corvane::test_support
