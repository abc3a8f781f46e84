#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Values and handler types of the browser kit's calls (browser_kit.h).
namespace corvane::browser {

// A browser is named by the process id of its Chromium; a page by a number the kit
// gives it. 0 means none.
using BrowserId = std::int32_t;
using SessionId = std::int32_t;

inline constexpr const char* kDefaultBrowserPath = "/usr/bin/chromium";

// Third value of the ready and lost handlers: why the handler runs.
enum class SessionMark : std::int32_t {
    kFirstPage = 1,        // ready: the browser's first page
    kNewPage = 2,          // ready: a page opened later (a popup, a new tab)
    kClosedByProgram = 3,  // lost: form_close_browser(s)
    kBrowserGone = 4,      // lost: the browser closed or crashed on its own
};

// Ready and lost handlers: (session id, browser process id, SessionMark as a number).
// They run on a thread of the kit, one report after the other, in the order the
// reports happened.
using SessionHandler = std::function<void(SessionId, BrowserId, std::int32_t)>;

// How one browser is started.
struct BrowserStartOptions {
    std::string profileFolder;               // Chromium's --user-data-dir; created when missing
    bool headless = false;                   // no window at all
    bool embedded = false;                   // shown inside the program through a screencast;
                                             // runs without a window of its own
    std::string windowSize = "752,480";      // width,height of a window of its own
    std::string windowPosition = "1,1";      // x,y of a window of its own
    std::vector<std::string> extraSwitches;  // already split into words
};

struct BrowserStartResult {
    BrowserId browser = 0;
    std::string error;  // why the start failed, in words a person can act on

    bool Ok() const noexcept { return browser > 0; }
};

// HTTP header lines in order, name and value.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Gets each paused response: the page's session id and the event as JSON text, the
// browser's Fetch.requestPaused message whose "params" carry requestId, request (url,
// method, headers, postData, postDataEntries), responseStatusCode, responseHeaders,
// networkId, resourceType and frameId. Runs on a thread of the kit.
using InterceptHandler = std::function<void(SessionId, const std::string& event)>;

// A request for audio or video that a page's media watch caught (form_watch_media_requests).
struct MediaRequest {
    std::string url;            // the address asked for, without its #fragment
    std::string resourceType;   // as the browser names it: "Media", or "XHR" (Chromium 156
                                // names a script's fetch() so too), or "Fetch"
    std::string mimeType;       // the answer's Content-Type when the request was caught at its
                                // answer; empty when it was caught before it was sent
    HeaderList requestHeaders;  // as the browser sends them (Referer, User-Agent, cookies)
};

// Gets each caught media request: the page's session id and the request. Runs on a thread
// of the kit, one report after the other in the order the browser paused the requests.
using MediaRequestHandler = std::function<void(SessionId, const MediaRequest&)>;

// Bounds of the kit's waits.
struct KitTimeouts {
    std::int32_t callMs = 10000;             // one command to the browser
    std::int32_t startMs = 30000;            // Chromium answering after its start
    std::int32_t interceptAnswerMs = 10000;  // a paused response left unanswered
    // A message waiting for the browser to read it; a browser that reads nothing for this
    // long is given up as lost.
    std::int32_t writeMs = 10000;
};

}  // namespace corvane::browser
