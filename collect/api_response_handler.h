#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "browser/kit_types.h"

namespace corvane::collect {

// The fields of a paused-response event the handler uses.
struct PausedResponse {
    std::string requestId;  // empty: not an event to act on
    std::string url;
    std::string method;
    std::string postData;
    browser::HeaderList requestHeaders;
    bool carriesResponse = false;  // paused at the response stage, with its headers
};

// Reads an event of the kit (the browser's Fetch.requestPaused message). Text that is not
// JSON gives an event without a request id.
PausedResponse ReadPausedResponse(std::string_view event);

// The kit's calls a handler answers with; the defaults are the kit's own, tests record.
struct PausedResponseCalls {
    std::function<std::string(browser::SessionId, const std::string& requestId)> getResponse;
    std::function<bool(browser::SessionId, const std::string& requestId, int status,
                       const browser::HeaderList& headers, std::string_view body,
                       std::string_view statusText)>
        fulfill;
    std::function<bool(browser::SessionId, const std::string& requestId, std::string_view url,
                       std::string_view method, std::string_view postData,
                       const browser::HeaderList& headers)>
        continueRequest;

    static PausedResponseCalls Kit();
};

// Reads one of the site's JSON answers on its way to the page. Every event with a request
// id is answered exactly once, before the body is parsed, so the page never waits on the
// program, whatever the body holds: with status 200 and its own body, or, when the body
// cannot be had, by letting the response go on as it came. The body then goes to the
// bound consumer, with the response it came in. Runs on a thread of the kit.
class ApiResponseHandler {
public:
    using BodyConsumer = std::function<void(const PausedResponse& response, std::string_view body)>;
    // Told of every paused response (an event with a request id and a response) before
    // the page is answered, whether or not its body can be had.
    using ResponseSeen = std::function<void(const PausedResponse& response)>;

    explicit ApiResponseHandler(BodyConsumer consumer,
                                PausedResponseCalls calls = PausedResponseCalls::Kit(),
                                ResponseSeen seen = {});

    void operator()(browser::SessionId session, const std::string& event) const;

private:
    BodyConsumer consumer_;
    PausedResponseCalls calls_;
    ResponseSeen seen_;
};

}  // namespace corvane::collect
