/*
 * Passes each interception call straight to the single Kit instance, so all callers share the same
 * patterns and handlers, and nothing is stored or checked here. A handler registered here receives
 * a paused request's event, may read its body, and then answers it by fulfilling or continuing it.
 */
#include "browser/intercept_calls.h"

#include <utility>

#include "browser/detail/kit.h"

namespace corvane::browser {

using detail::Kit;

bool form_add_intercept_resource(const std::string& urlPattern, const std::string& stage) {
    return Kit::Instance().AddInterceptPattern(urlPattern, stage);
}

bool form_del_intercept_resource(const std::string& urlPattern, const std::string& stage) {
    return Kit::Instance().RemoveInterceptPattern(urlPattern, stage);
}

bool form_reg_intercept_request(SessionId session, InterceptHandler handler) {
    return Kit::Instance().RegisterInterceptHandler(session, std::move(handler));
}

// `requestId` is the one under "params" in the event the handler got; the body has to be asked for
// while the response is still paused, so before fulfilling or continuing it.
std::string form_get_response(SessionId session, const std::string& requestId) {
    return Kit::Instance().ResponseBody(session, requestId);
}

bool form_fulfill_request(SessionId session, const std::string& requestId, int statusCode,
                          const HeaderList& headers, std::string_view body,
                          std::string_view statusText) {
    return Kit::Instance().Fulfill(session, requestId, statusCode, headers, body, statusText);
}

bool form_continue_request(SessionId session, const std::string& requestId, std::string_view url,
                           std::string_view method, std::string_view postData,
                           const HeaderList& headers) {
    return Kit::Instance().Continue(session, requestId, url, method, postData, headers);
}

bool form_watch_media_requests(SessionId session, MediaRequestHandler handler) {
    return Kit::Instance().WatchMediaRequests(session, std::move(handler));
}

}  // namespace corvane::browser
