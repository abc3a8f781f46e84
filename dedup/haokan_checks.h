#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "form/app_context.h"
#include "session/browser_session.h"

namespace corvane::dedup {

// Pauses and attempt limits of the Haokan searches. The defaults are the program's; tests
// shorten them.
struct HaokanCheckTimings {
    // Admission: one attempt per pause while the browser's address is not yet the search
    // page, and per poll while the page does not show the title. Both kinds count on one
    // counter; past either limit the check gives up.
    std::chrono::milliseconds addressRetry{500};
    int addressRetryLimit = 30;
    std::chrono::milliseconds titlePoll{100};
    int titlePollLimit = 100;
    std::chrono::milliseconds settle{200};  // after the title was found
    // Title counts: after the page loaded, and after each count was written.
    std::chrono::milliseconds countPause{1000};
};

// "https://" + host + "/videoui/page/search?query=" + the percent-encoded title.
std::string HaokanSearchUrl(std::string_view host, std::string_view title);
// "https://" + host + "/web/search/page?query=" + the percent-encoded title.
std::string HaokanWebSearchUrl(std::string_view host, std::string_view title);

// The look-alike searches on Haokan Video, run in the one browser session on the caller's
// thread. They move the browser away from whatever page its other users were on.
class HaokanChecks {
public:
    HaokanChecks(form::AppContext& context, session::BrowserSession& session,
                 HaokanCheckTimings timings = {});

    // True when the title shows exactly once on the Haokan search page: the video may be
    // admitted. Fails closed: twice or more, a page that never arrives and a page that
    // never shows the title all give false. The nickname is not used. With no Haokan host
    // configured the check is skipped (logged) and admits.
    bool HaokanAdmissionCheck(std::string_view title, std::string_view nickname);

    // Counts each of the first three titles (separated by CR LF) on Haokan's web search and
    // hands each count to `counted` as soon as it is known, with the title's place (0-2):
    // the owner of the author's row writes it. Missing titles get no call.
    void HaokanTitleCounts(std::string_view titles,
                           const std::function<void(std::size_t place, int count)>& counted);

private:
    form::AppContext& context_;
    session::BrowserSession& session_;
    HaokanCheckTimings timings_;
};

}  // namespace corvane::dedup
