#pragma once

#include <string>
#include <string_view>

#include "net/play_streams.h"

namespace corvane::net {

// Where the app's article-information API lives and the session cookie it wants; given by
// the caller, since the net layer knows nothing of the configuration.
struct ArticleApi {
    std::string host;        // host[:port], reached over plain http
    std::string ttreqToken;  // value of the "ttreq" cookie
};

// What asking the API gave: the streams, or in `finding` what stood in their way, in words
// for the log and the row ("无播放地址"); `finding` is empty when streams were found.
struct PlayLookup {
    PlayStreams streams;
    std::string finding;
    // True when the API answered with JSON but without play information or addresses: the
    // site's answer no longer holds what is read here, as opposed to a host out of reach.
    bool answeredWithout = false;
};

// Asks the article-information API for the play information of the video id in `idText`
// (util::FindVideoId: a bare id, or any address that names one) and reads its streams
// (ReadPlayStreams; the play information may come as JSON text inside the answer, as the
// app's API has always sent it, or as an object). No id in the text: nothing is sent.
// On a worker whose stop is requested the request ends and WorkerStopped is thrown.
PlayLookup ResolvePlayStreams(std::string_view idText, const ArticleApi& api);

// The article-information API's answer for the video id in `idText`, as sent; empty when
// the text names no id, no host is configured or nothing came back. On a worker whose stop
// is requested the request ends and WorkerStopped is thrown.
std::string ArticleInformation(std::string_view idText, const ArticleApi& api);

// The request address for one article id (exposed for tests and logs).
std::string ArticleInformationUrl(std::string_view host, std::string_view articleId);

}  // namespace corvane::net
