#pragma once

#include <string>
#include <string_view>

namespace corvane::net {

// Where the app's article-information API lives and the session cookie it wants; given by
// the caller, since the net layer knows nothing of the configuration.
struct ArticleApi {
    std::string host;        // host[:port], reached over plain http
    std::string ttreqToken;  // value of the "ttreq" cookie
};

// Turns a text holding a video's article id (the leftmost "6" followed by 18 digits) into
// the direct address of its media file: asks the article-information API for the play
// information, takes the highest of renditions 4 down to 1 and decodes its Base64
// address. On success `idThenAddress` holds the address and true is returned; otherwise
// it is left exactly as it was. No id in the text: nothing is sent.
// On a worker whose stop is requested the request ends and WorkerStopped is thrown.
bool ResolvePlayAddress(std::string& idThenAddress, const ArticleApi& api);

// The request address for one article id (exposed for tests and logs).
std::string ArticleInformationUrl(std::string_view host, std::string_view articleId);

}  // namespace corvane::net
