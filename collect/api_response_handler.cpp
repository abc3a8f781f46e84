/*
 * Decides what happens to each request the browser has paused and hands response bodies to a
 * consumer. An event is first read into a PausedResponse; without a request id it is dropped, at
 * the request stage it is sent on, and at the response stage its body is fetched, given to the
 * page and only then to the consumer. The kit is reached only through the functions in calls_, so
 * tests can replace them.
 */
#include "collect/api_response_handler.h"

#include "browser/intercept_calls.h"
#include "util/base64.h"
#include "util/json_document_reader.h"

namespace corvane::collect {

PausedResponse ReadPausedResponse(std::string_view event) {
    PausedResponse paused;
    util::JsonDocumentReader reader;
    if (!reader.Parse(event)) {
        return paused;
    }
    paused.requestId = reader.GetString("params.requestId");
    paused.url = reader.GetString("params.request.url");
    paused.method = reader.GetString("params.request.method");
    paused.postData = reader.GetString("params.request.postData");
    for (const auto& name : reader.MemberNames("params.request.headers")) {
        paused.requestHeaders.emplace_back(name,
                                           reader.GetString("params.request.headers." + name));
    }
    // The presence of response headers tells the two stages apart; an empty header array still has
    // JSON text and counts as a response.
    paused.carriesResponse = !reader.GetJsonText("params.responseHeaders").empty();
    return paused;
}

PausedResponseCalls PausedResponseCalls::Kit() {
    PausedResponseCalls calls;
    calls.getResponse = browser::form_get_response;
    calls.fulfill = browser::form_fulfill_request;
    calls.continueRequest = browser::form_continue_request;
    return calls;
}

ApiResponseHandler::ApiResponseHandler(BodyConsumer consumer, PausedResponseCalls calls,
                                       ResponseSeen seen)
    : consumer_(std::move(consumer)), calls_(std::move(calls)), seen_(std::move(seen)) {}

void ApiResponseHandler::operator()(browser::SessionId session, const std::string& event) const {
    const PausedResponse paused = ReadPausedResponse(event);
    if (paused.requestId.empty()) {
        return;
    }
    // Still on its way to the server: it continues with the url, method, body and headers read
    // from the event.
    if (!paused.carriesResponse) {
        calls_.continueRequest(session, paused.requestId, paused.url, paused.method,
                               paused.postData, paused.requestHeaders);
        return;
    }
    // Before the page has its answer: whoever waits on the page then knows of it.
    if (seen_) {
        seen_(paused);
    }
    std::optional<std::string> body;
    if (const std::string encoded = calls_.getResponse(session, paused.requestId);
        !encoded.empty()) {
        body = util::DecodeBase64(encoded);
    }
    if (!body) {
        // Fulfilling with an empty body would take the list away from the page.
        calls_.continueRequest(session, paused.requestId, {}, {}, {}, {});
        return;
    }
    // The page is answered before the consumer runs, so slow parsing there does not hold it up.
    calls_.fulfill(session, paused.requestId, 200, {}, *body, "Success");

    // Trailing NUL bytes are cut for the consumer only; the page got the body whole. "{}" followed
    // by two NULs arrives as "{}", and a body of nothing but NULs is not passed on. The view
    // points into `body`, so a consumer that keeps the text must copy it.
    std::string_view text = *body;
    while (!text.empty() && text.back() == '\0') {
        text.remove_suffix(1);
    }
    if (!text.empty() && consumer_) {
        consumer_(paused, text);
    }
}

}  // namespace corvane::collect
