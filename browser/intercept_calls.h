#pragma once

#include <string>
#include <string_view>

#include "browser/kit_types.h"

// Interception of network traffic. The kit keeps one list of URL patterns ('*' any
// text, '?' one character or none, as Chromium matches) for every page of every
// browser; matching requests pause at the given stage ("Response": the server's answer
// has arrived, "Request": before it is sent) and go to the handlers. While any pattern
// is set, the browser's cache is off, so every matching response is seen. A paused
// request that no handler answers goes on unchanged: at once when no handler is
// registered, else when every handler has returned, or after
// KitTimeouts::interceptAnswerMs at the latest.
namespace corvane::browser {

// Adds a pattern and applies the list to every page. False for an empty pattern or a
// stage other than "Response" or "Request".
bool form_add_intercept_resource(const std::string& urlPattern, const std::string& stage);

// Removes a pattern from the list and applies the list to every page; pausing on it
// stops. False when the pattern was not in the list.
bool form_del_intercept_resource(const std::string& urlPattern, const std::string& stage);

// Registers the handler of one page, or of every page with session 0. A second
// registration for the same session replaces the first; an empty handler removes it.
// A paused request goes to its page's handler and then to the every-page handler. False
// when the page does not exist, or, for 0, when no browser is running.
bool form_reg_intercept_request(SessionId session, InterceptHandler handler);

// The paused response's body in Base64; empty when it cannot be had. Fetched once and
// shared by every handler of the same event.
std::string form_get_response(SessionId session, const std::string& requestId);

// Answers the paused request with this status, headers and body (the bytes
// themselves, not Base64). Empty headers keep the server's own, less those that
// described the old body (length, encoding). Only the first answer to a request counts:
// a later fulfil or continue returns false.
bool form_fulfill_request(SessionId session, const std::string& requestId, int statusCode,
                          const HeaderList& headers, std::string_view body,
                          std::string_view statusText);

// Lets the paused request go on. At the request stage the non-empty values replace the
// request's own (address, method, post data, headers); at the response stage the
// response goes on as it came.
bool form_continue_request(SessionId session, const std::string& requestId,
                           std::string_view url = {}, std::string_view method = {},
                           std::string_view postData = {}, const HeaderList& headers = {});

// Watches one page for requests of audio and video. While a handler is set, each such
// request of the page is reported to it and failed, so the browser never downloads it:
// requests of resource type "Media" (audio and video elements) are caught before they
// are sent; those of type "XHR" or "Fetch" (players that feed Media Source Extensions) at
// their answer when its Content-Type is video/* or audio/*, and every other such answer
// goes on at once, untouched. A request that a pattern of form_add_intercept_resource
// pauses at the same stage is still reported, but goes to the interception handlers as
// before and is not failed. Other pages do not pause for the watch. A second handler
// replaces the first; an empty one ends the watch. Once a call that replaces or ends a
// watch has returned, the old handler is not called again (unless the call came from
// that handler). The watch ends by itself when the page goes away. False when the page
// does not exist.
bool form_watch_media_requests(SessionId session, MediaRequestHandler handler);

}  // namespace corvane::browser
