#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "form/app_context.h"
#include "session/browser_session.h"
#include "tasks/media_source.h"

namespace corvane::tasks {

// What one look at a video page's state gave: the address of the page it was read on and
// the streams its play information offers (none when it offers none).
struct PageState {
    std::string pageAddress;
    net::PlayStreams streams;
};

// Reads the answer of the script the reader evaluates in the page: JSON text with the
// page's address ("address") and the video's play information as the page holds it
// ("videoResource", undefined members written as null). Its renditions are read under
// "normal", then "dash", then the object itself (net::ReadPlayStreams). An answer that is
// no such JSON gives an empty state.
PageState ReadPageState(std::string_view answer);

// True when the browser's `pageAddress` is the page `target` names: the same address, or
// with a query or fragment the site added on its way (as it does to tell first visits).
bool IsAddressOfPage(std::string_view pageAddress, std::string_view target);

// What a visit to a video's page found.
struct PageMedia {
    enum class Way { kNone, kPageState, kPlayerRequest };

    MediaSource source;
    Way way = Way::kNone;
    // Each way tried and what it found, when none found anything, for the row's reason:
    // "视频页：无可用地址；播放器：未请求媒体".
    std::string findings;
    // True when the page was reached: finding nothing on it then says that the site's pages
    // no longer hold what is read here.
    bool pageReached = false;
};

// The ways to a video's media through its page, given its id; empty: there is none.
using VideoPageMedia = std::function<PageMedia(std::string_view articleId)>;

// Pauses and bounds of reading a video page. The defaults are the program's; tests shorten
// them.
struct VideoPageTimings {
    // While the browser is not yet on the video page: one look per addressRetry, giving up
    // after addressRetryLimit looks.
    std::chrono::milliseconds addressRetry{500};
    int addressRetryLimit = 60;
    // On the page: looks at its state, readPause apart, before giving up.
    std::chrono::milliseconds readPause{1000};
    int stateReads = 10;
};

// The ways to a video's media for when the article-information API gives none: the video's
// page on the site, opened in the one browser session on the caller's thread, whose own
// state (window._SSR_HYDRATED_DATA, or the script element of that id) lists the renditions
// as the API does; and, while that state offers none, the first request for media that the
// page's player makes once started (muted), which the browser is never let to download: the
// media is then fetched with the video's page as its Referer, as the player asked for it.
// It moves the browser away from whatever page its other users were on.
// Downloads visit one at a time, so that rows resolved together do not lead each other's
// browser away; the visits are not counted towards the session's pages per browser, which
// pace the collectors' own reading of video pages.
class VideoPageMediaReader {
public:
    VideoPageMediaReader(form::AppContext& context, session::BrowserSession& session,
                         VideoPageTimings timings = {});

    // Opens "https://" + SiteHost + "/" + articleId and reads its state, then takes its
    // player's request; both within the page's bounds (VideoPageTimings). Nothing is tried
    // without a running browser or a configured SiteHost. On a worker whose stop is
    // requested it ends with util::WorkerStopped.
    PageMedia Read(std::string_view articleId);

private:
    bool BrowserRunning() const;

    form::AppContext& context_;
    session::BrowserSession& session_;
    VideoPageTimings timings_;
    std::mutex visitMutex_;
};

}  // namespace corvane::tasks
