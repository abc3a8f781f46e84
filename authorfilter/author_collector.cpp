#include "authorfilter/author_collector.h"

#include <set>
#include <vector>

#include "form/control_names.h"
#include "form/pumped_delay.h"
#include "util/text.h"

namespace corvane::authorfilter {

namespace {

using form::controls::kAuthorList;
constexpr form::ControlName kPagesBox = "编辑框_页码";
constexpr std::string_view kAuthorName = ".user__name";

// A page of the site, not the browser's blank or error page.
bool IsWebAddress(std::string_view address) {
    return address.starts_with("https://") || address.starts_with("http://");
}

}  // namespace

std::string AuthorIdInLink(std::string_view outerHtml) {
    const std::string between = util::TextBetween(outerHtml, "/home/", "/");
    // Only the digits: an address without its closing "/" would otherwise carry the rest
    // of the tag into the id and the home address.
    std::size_t digits = 0;
    while (digits < between.size() && between[digits] >= '0' && between[digits] <= '9') {
        ++digits;
    }
    std::string id = between.substr(0, digits);
    if (util::LeadingInteger(id) == 0) {
        return {};
    }
    return id;
}

std::string AuthorHomeAddress(std::string_view siteHost, std::string_view authorId) {
    std::string address = "https://";
    address += siteHost;
    address += "/home/";
    address += authorId;
    address += "/video/";
    return address;
}

AuthorCollector::AuthorCollector(form::AppContext& context, session::BrowserSession& browser,
                                 CollectTimings timings)
    : context_(context), browser_(browser), timings_(timings) {}

void AuthorCollector::CollectAuthors(form::SiteChangeNotice& notice) {
    form::FormModel& form = context_.Form();
    const long long pages = util::LeadingInteger(form.Text(kPagesBox));
    std::set<std::string, std::less<>> seen;
    bool namesShown = false;
    for (long long page = 0; page < pages; ++page) {
        // Every read starts again from the first author: scrolling adds to the page, and
        // the authors already seen are skipped.
        const int count = browser_.CountElements(kAuthorName);
        namesShown = namesShown || count > 0;
        for (int match = 1; match <= count; ++match) {
            const std::string id = AuthorIdInLink(browser_.ElementOuterHtml(kAuthorName, match));
            if (id.empty() || !seen.insert(id).second) {
                continue;
            }
            form.AppendNumberedRow(
                kAuthorList, {"", id, "", AuthorHomeAddress(context_.Config().hosts.siteHost, id)});
            form::PumpedDelay(timings_.afterRow);
        }
        browser_.ScrollToEnd();
        form::PumpedDelay(timings_.afterScroll);
    }
    // Without a browser nothing was read at all; a page of the site that loaded and never
    // showed a name means the names are written differently now.
    if (pages > 0 && !namesShown) {
        const std::string address = browser_.PageAddress();
        if (IsWebAddress(address) && !browser_.PageHtml().empty()) {
            notice.Say(form::SiteChangeText(kNoUserNameNotice, address));
        }
    }
}

}  // namespace corvane::authorfilter
