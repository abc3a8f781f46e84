#pragma once

#include <cstddef>
#include <string>

namespace corvane::net {

// The parameters and results of one HttpRequest call. Texts are the program's UTF-8;
// "bytes" fields hold raw bytes in a std::string. Every field has its default, so a
// caller sets only what it needs.
struct HttpRequestArgs {
    std::string url;  // "http://" or "https://", host, optional port, path and query
    int method = 0;   // HttpMethodCode; out-of-range codes send GET
    std::string bodyText;
    // Cookies to send: "name=value; name=value" or a whole "Cookie: ..." line. After a
    // call in which the merge ran, the merged cookies.
    std::string cookies;
    // Receives the response's cookies (appended to what it held), or the merged cookies.
    std::string returnedCookies;
    std::string extraHeaders;     // header lines separated by CR LF
    std::string returnedHeaders;  // out: status line and header lines of the response
    bool noRedirect = false;
    std::string userName;  // server credentials (Basic) when both are non-empty
    std::string password;
    std::string proxy;      // "host:port"; empty means no proxy
    std::string proxyUser;  // proxy credentials (Basic) when both are non-empty
    std::string proxyPassword;
    int timeoutSeconds = 0;        // one limit for resolve, connect, send and receive; < 1 means 30
    std::string redirectLocation;  // out: the response's "Location: " value
    std::string statusText;        // out: "200 OK", or the numbered message of the failed step
    std::string responseBytes;     // out: the body exactly as received
    bool mergeCookies = true;
    bool completeHeaders = true;  // add the default header lines the caller did not give
    std::string bodyBytes;        // sent instead of bodyText when non-empty
    bool normalizeHeaderNames = true;
    // A larger body fails the call with "713 读取数据失败!" and no text. The default is far
    // above any API answer or page the program reads and far below what would strain the
    // memory.
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
};

// Performs one complete request and returns the body as text. The text is decoded by the
// charset a <meta> tag in the first 1024 bytes declares; a page declared "gbk"/"gb2312"
// or declaring nothing is read as GBK, unless it is already valid UTF-8.
// The empty text when the call failed before a response arrived; `statusText` then holds
// the reason ("701 解析URL地址失败!" ... "713 读取数据失败!"). A failure after a
// redirect was followed (a loop, a refused scheme, TLS at the next hop) is "712" with
// curl's own words in brackets. An error status (404, 500) is not a failure: its body is
// returned and `statusText` holds it.
// On a worker whose stop is requested the transfer ends within 100 ms and WorkerStopped
// is thrown once its handles are released.
std::string HttpRequest(HttpRequestArgs& args);

}  // namespace corvane::net
