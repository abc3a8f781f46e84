#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "browser/detail/intercept_registry.h"
#include "browser/kit_types.h"

// The rules of a page's media watch (form_watch_media_requests): what a watched page
// pauses on besides the program's own patterns, and what becomes of each paused request.
// Plain functions of the browser's event, so the rules can be checked without a browser.
namespace corvane::browser::detail {

// What the kit reads of one Fetch.requestPaused event.
struct PausedRequest {
    std::string url;
    std::string resourceType;
    bool responseStage = false;  // paused at the server's answer, not before sending
    HeaderList requestHeaders;
    HeaderList responseHeaders;
};

PausedRequest ReadPausedRequest(const rapidjson::Value& params);

// Audio and video elements are caught before they ask the server; a script that feeds a
// player (Media Source Extensions) fetches its media like any other data, so only the
// answer's type tells it apart.
std::vector<InterceptRegistry::Pattern> MediaWatchPatterns();

// Whether the browser pauses `request` for `pattern`: same stage, the pattern's resource
// type if it names one, and its URL pattern.
bool PatternPauses(const InterceptRegistry::Pattern& pattern, const PausedRequest& request);

// The value of the first Content-Type header; empty when there is none.
std::string_view ContentTypeOf(const HeaderList& headers);

// A request the watch stands for: an audio or video element's before it is sent, or a
// script's whose answer says video/* or audio/*.
bool IsMediaRequest(const PausedRequest& request);

MediaRequest MediaRequestOf(const PausedRequest& request);

// What becomes of a request paused on a watched page.
enum class PausedFate {
    kToHandlers,  // one of the program's patterns wants it: its handlers decide, as always
    kFail,        // media that only the watch wanted: it is never downloaded
    kContinue,    // only the watch paused it, and it is no media: it goes on untouched
};
struct PausedVerdict {
    PausedFate fate = PausedFate::kToHandlers;
    bool report = false;  // the watch's handler hears of it
};
PausedVerdict JudgeOnWatchedPage(const std::vector<InterceptRegistry::Pattern>& programPatterns,
                                 const PausedRequest& request);

}  // namespace corvane::browser::detail
