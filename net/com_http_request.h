#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace corvane::net {

// The parameters and results of one ComHttpRequest call. Texts are UTF-8; bytes are raw.
struct ComHttpRequestArgs {
    std::string url;
    int method = 0;  // HttpMethodCode; out-of-range codes send GET
    std::string bodyText;
    // When given (even empty) it is sent as the "Cookie" header, a "Cookie:" prefix
    // removed first and the cleaned text written back; after the merge, the merged cookies.
    std::optional<std::string> cookies;
    std::string returnedCookies;  // the response's cookies (appended), or the merged ones
    std::string extraHeaders;     // header lines separated by CR LF
    std::string returnedHeaders;  // out: the response's header lines, no status line
    int statusCode = 0;           // out: the response status, 0 when there was none
    bool noRedirect = false;
    std::string bodyBytes;  // sent instead of bodyText when non-empty
    std::string proxy;      // "host:port"; empty means none
    // Seconds for resolve, connect, send and receive; below 1 means 15; exactly -1 keeps
    // the request's own limits (60 s to connect, 30 s without traffic).
    int timeoutSeconds = 0;
    std::string proxyUser;  // credentials, used when `proxy` and `proxyUser` are non-empty
    std::string proxyPassword;
    // 1: the credentials are the proxy's, sent as a Basic "Proxy-Authorization" header.
    // 0: they answer the server's own authentication challenges. Other values: unused.
    int proxyAuthMode = 1;
    bool mergeCookies = true;  // only when `cookies` is given
    bool completeHeaders = true;
    bool normalizeHeaderNames = true;
    // A larger body is a failure, not a truncated answer. The default is far above any
    // API answer or page the program reads and far below what would strain the memory.
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    std::string failureReason;  // out: why it failed, in Chinese words; empty when answered
};

// Performs one request and returns the body bytes undecoded. Failures give empty bytes,
// empty `returnedHeaders` and `statusCode` 0, and say why only in `failureReason`. An
// error status is returned like any other. On a worker whose stop is requested the transfer ends
// within 100 ms and WorkerStopped is thrown once its handles are released.
std::string ComHttpRequest(ComHttpRequestArgs& args);

}  // namespace corvane::net
