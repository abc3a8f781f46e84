#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "form/app_context.h"
#include "session/browser_session.h"

namespace corvane::tasks {

// What one look at a video page's state gave: the address of the page it was read on and
// the media address its renditions offer (empty when none does).
struct PageState {
    std::string pageAddress;
    std::string playAddress;
};

// Reads the answer of the script the reader evaluates in the page: JSON text with the
// page's address ("address") and its rendition list as the page holds it ("videoList",
// undefined members written as null). Of renditions video_4 down to video_1 the highest
// whose main_url is Base64 text of an http(s) address gives the play address; everything
// else is the page's own data and is passed over. An answer that is no such JSON gives an
// empty state.
PageState ReadPageState(std::string_view answer);

// True when the browser's `pageAddress` is the page `target` names: the same address, or
// with a query or fragment the site added on its way (as it does to tell first visits).
bool IsAddressOfPage(std::string_view pageAddress, std::string_view target);

// Pauses and bounds of reading a video page. The defaults are the program's; tests shorten
// them.
struct PagePlayAddressTimings {
    // While the browser is not yet on the video page: one look per addressRetry, giving up
    // after addressRetryLimit looks.
    std::chrono::milliseconds addressRetry{500};
    int addressRetryLimit = 60;
    // On the page: looks at its state, readPause apart, before giving up.
    std::chrono::milliseconds readPause{1000};
    int stateReads = 10;
};

// The second way to a video's media, for when the article-information API gives none: the
// video's page on the site, opened in the one browser session on the caller's thread,
// whose own state (window._SSR_HYDRATED_DATA) lists the renditions as the API does. It
// moves the browser away from whatever page its other users were on. Downloads visit one
// at a time, so that rows resolved together do not lead each other's browser away; the
// visits are not counted towards the session's pages per browser, which pace the
// collectors' own reading of video pages.
class PagePlayAddressReader {
public:
    PagePlayAddressReader(form::AppContext& context, session::BrowserSession& session,
                          PagePlayAddressTimings timings = {});

    // Opens "https://" + SiteHost + "/" + videoId and returns the play address its state
    // offers (ReadPageState). Empty at once without a running browser or a configured
    // SiteHost; empty when the page never arrives or never offers an address (logged).
    // On a worker whose stop is requested it ends with util::WorkerStopped.
    std::string Read(std::string_view videoId);

private:
    bool BrowserRunning() const;

    form::AppContext& context_;
    session::BrowserSession& session_;
    PagePlayAddressTimings timings_;
    std::mutex visitMutex_;
};

}  // namespace corvane::tasks
