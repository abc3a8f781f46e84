#pragma once

#include <cstddef>
#include <functional>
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
    // Seconds allowed to connect, and again for any stretch without a byte moving; below
    // 1 means 30.
    int timeoutSeconds = 0;
    // A larger body is a failure, not a truncated answer. The default is far above any
    // API answer or page the program reads and far below what would strain the memory.
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    // Asked every few milliseconds while the request runs; true ends it as a failure.
    std::function<bool()> giveUp;
    std::string failureReason;  // out: why it failed, in Chinese words; empty when answered
};

// Performs one request and returns the body bytes, whatever the status. Failures give
// empty bytes and say why in `failureReason`. On a worker whose stop is requested the
// transfer ends within 100 ms and WorkerStopped is thrown once its handles are released.
std::string InetHttpRequest(InetHttpRequestArgs& args);

}  // namespace corvane::net
