#pragma once

#include <optional>
#include <string>

namespace corvane::net {

// The parameters and results of one InetHttpRequest call. Texts are UTF-8; bytes are raw.
struct InetHttpRequestArgs {
    std::string url;       // a missing scheme means "http://"
    int method = 0;        // HttpMethodCode; out-of-range codes send GET
    std::string bodyText;  // never sent with GET
    // When given, the request's own cookie handling is off and this is sent; after the
    // merge, the merged cookies.
    std::optional<std::string> cookies;
    std::string returnedCookies;  // out: the response's cookies, or the merged ones
    // Header lines separated by CR LF; a "User-Agent:" line also names the user agent.
    std::string extraHeaders;
    // out: the raw response head (status line and header lines). A head of 5000 bytes
    // or more does not fit: it reads as 5000 blanks and no cookies are collected.
    std::string returnedHeaders;
    bool noRedirect = false;
    std::string bodyBytes;     // wins over bodyText
    std::string proxy;         // "host:port"; empty means a direct connection
    bool mergeCookies = true;  // only when `cookies` is given
    bool completeHeaders = true;
    bool normalizeHeaderNames = true;
};

// Performs one request and returns the body bytes, whatever the status. Failures give
// empty bytes. On a worker whose stop is requested the transfer ends within 100 ms and
// WorkerStopped is thrown once its handles are released.
std::string InetHttpRequest(InetHttpRequestArgs& args);

}  // namespace corvane::net
