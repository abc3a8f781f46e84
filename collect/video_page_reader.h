#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "form/app_context.h"
#include "session/browser_session.h"

namespace corvane::collect {

// Pauses and bounds of reading a video page. The defaults are the program's; tests
// shorten them.
struct VideoPageTimings {
    // While the browser's address is not yet the video page: one retry per addressRetry,
    // giving up with an empty id after addressRetryLimit retries.
    std::chrono::milliseconds addressRetry{500};
    int addressRetryLimit = 60;
    std::chrono::milliseconds readPause{1000};  // after each read of the page's HTML
    int videoIdReads = 18;                      // reads without an id before giving up
};

// Reads a video's media id from its page on the site, in the one browser session on the
// caller's thread. It moves the browser away from whatever page
// its other users were on, and every page counts towards the session's pages per browser.
class VideoPageReader {
public:
    VideoPageReader(form::AppContext& context, session::BrowserSession& session,
                    VideoPageTimings timings = {});

    // Counts the page with the session (which may restart the browser first), opens
    // "https://" + SiteHost + "/" + path and returns the text after `video_id":"` in the
    // page's HTML. Empty when the browser never arrives at that address (logged) or the
    // id does not show within VideoPageTimings::videoIdReads reads.
    std::string ReadMediaIdFromPage(std::string_view path);

private:
    form::AppContext& context_;
    session::BrowserSession& session_;
    VideoPageTimings timings_;
};

}  // namespace corvane::collect
