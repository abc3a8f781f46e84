#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "form/app_context.h"
#include "form/site_change_notice.h"
#include "session/browser_session.h"

namespace corvane::authorfilter {

// Said once per run when a page read for authors showed no author name at all: the page's
// address takes the place of "{}".
inline constexpr std::string_view kNoUserNameNotice =
    "网站可能已改版：作者搜索页 {} 没有 .user__name";

// The waits of collecting authors. The defaults are the program's; tests shorten them.
struct CollectTimings {
    std::chrono::milliseconds afterRow{100};
    std::chrono::milliseconds afterScroll{3000};  // for the page to show more authors
};

// The author id in the outer HTML of an author's name: the digits that follow the first
// "/home/" up to the next "/"; empty when there is no such mark or the id is no positive
// number ("/home/0/", "/home/abc/").
std::string AuthorIdInLink(std::string_view outerHtml);

// "https://" + siteHost + "/home/" + id + "/video/".
std::string AuthorHomeAddress(std::string_view siteHost, std::string_view authorId);

// Lists the authors of the page the browser shows in 超级列表框_筛选, each once per call.
class AuthorCollector {
public:
    AuthorCollector(form::AppContext& context, session::BrowserSession& browser,
                    CollectTimings timings = {});

    // Reads the page 编辑框_页码 times, scrolling to its end after each read so that it
    // shows more; every author not listed yet by this call gets a row with its number,
    // id and home address. A new call starts with no author seen, so an author found
    // under two keywords is listed under each. A web page that showed no author name in
    // any read is told to `notice` (kNoUserNameNotice).
    void CollectAuthors(form::SiteChangeNotice& notice);

private:
    form::AppContext& context_;
    session::BrowserSession& browser_;
    CollectTimings timings_;
};

}  // namespace corvane::authorfilter
