/*
 * Runs one blocking HTTP request on a fresh libcurl easy handle and returns the body decoded to
 * text. HttpRequest picks the body, Transfer validates the URL, configures the handle step by step
 * and runs it, and the ResponseCapture that both share collects head and body. A step that fails
 * writes its numbered message to args.statusText and ends the call with empty text. Once a
 * complete head exists, the status line, cookies, redirect target and raw body are copied from the
 * capture into args.
 */
#include "net/http_request.h"

#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "net/detail/ascii_text.h"
#include "net/detail/body_charset.h"
#include "net/detail/curl_handle.h"
#include "net/detail/curl_transfer.h"
#include "net/detail/header_helpers.h"
#include "net/detail/request_setup.h"
#include "net/http_method.h"

namespace corvane::net {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The number tells which step failed, not which libcurl option: a refused proxy also gives 702,
// and a refused size limit also gives 705.
constexpr const char* kNoHttpSupport = "700 当前系统不支持WinHttp服务!";
constexpr const char* kBadAddress = "701 解析URL地址失败!";
constexpr const char* kNoSession = "702 创建WinHttp会话失败!";
constexpr const char* kNoConnection = "703 创建WinHttp连接失败!";
constexpr const char* kNoRequest = "704 创建WinHttp请求失败!";
constexpr const char* kTimeoutsRefused = "705 设置超时时间失败!";
constexpr const char* kCredentialsRefused = "707 设置代理凭证失败!";
constexpr const char* kCookieSwitchRefused = "708 禁止自动设置Cookies失败!";
constexpr const char* kRedirectSwitchRefused = "709 重定向设置失败!";
constexpr const char* kHeadersRefused = "710 设置协议头失败!";
constexpr const char* kSendFailed = "711 发送请求失败!";
constexpr const char* kNoResponse = "712 服务器未响应!";
constexpr const char* kReadFailed = "713 读取数据失败!";
constexpr const char* kTlsSetupFailed = "忽略错误/证书错误  失败！";

constexpr long long kDefaultTimeoutMilliseconds = 30000;

// `probe` is searched without regard to case in the header text built so far, and `line` is
// appended only when it is not found. A caller's "user-agent: x" therefore keeps the default agent
// out. `postOnly` entries are considered only for method code 1.
struct DefaultHeader {
    std::string_view probe;
    std::string_view line;
    bool postOnly;
};

// Probes carry the blank after the colon, except Content-Type's.
constexpr DefaultHeader kDefaultHeaders[] = {
    {"User-Agent: ",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)", false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312", false},
    {"Accept-Language: ", "Accept-Language: zh-cn", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded", true},
    {"Cache-Control: ", "Cache-Control: no-cache", false},
};

// libcurl can be built without some protocols, so its null-terminated protocol list is walked at
// run time.
bool LibcurlSpeaksHttp() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->protocols == nullptr) {
        return false;
    }
    for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
        if (std::string_view(*protocol) == "http") {
            return true;
        }
    }
    return false;
}

struct ParsedAddress {
    bool https = false;
};

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Strings from curl_url_get are allocated by libcurl and must go back through curl_free, not
// delete.
struct CurlStringFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringFree>;

// A part that is missing or cannot be read comes back as a null pointer, so callers test the
// result before using it.
CurlString UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    return CurlString(curl_url_get(url, part, &text, 0) == CURLUE_OK ? text : nullptr);
}

// Accepts only absolute http and https addresses with a host.
bool ParseAddress(const std::string& url, ParsedAddress& parsed) {
    const std::unique_ptr<CURLU, UrlCleanup> handle(curl_url());
    // With flags 0 libcurl neither guesses a missing scheme nor accepts one it does not support,
    // so a bare "host/path" fails here.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    const CurlString scheme = UrlPart(handle.get(), CURLUPART_SCHEME);
    const CurlString host = UrlPart(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host.get()[0] == '\0') {
        return false;
    }
    const std::string_view schemeText(scheme.get());
    parsed.https = schemeText == "https";
    return schemeText == "http" || parsed.https;
}

// The header text the request carries, built as the caller's lines, then the defaults
// they lack, then the cookie line.
std::string BuildHeaderText(const HttpRequestArgs& args) {
    std::string headers;
    if (!args.extraHeaders.empty()) {
        // The added line break lets the first default start on its own line even when the caller's
        // text ends without one.
        headers = args.extraHeaders + std::string(kCrLf);
    }
    if (args.completeHeaders) {
        const bool post = HttpMethodCode(args.method) == 1;
        for (const DefaultHeader& header : kDefaultHeaders) {
            if ((!header.postOnly || post) && !detail::ContainsIgnoreCase(headers, header.probe)) {
                headers += header.line;
                headers += kCrLf;
            }
        }
    }
    // Placed after the defaults so that they are normalized too, and before the Connection search
    // below, which is case-sensitive.
    if (args.normalizeHeaderNames) {
        headers = detail::NormalizeHeaderNames(headers);
    }
    if (headers.find("Connection") != std::string::npos &&
        detail::HeaderValueOf(headers, "Connection") == "keep-alive") {
        const std::string_view keepAlive = "Connection: keep-alive\r\n";
        // Each match is erased together with its line break, so no blank line stays behind; the
        // search restarts from the front until none is left. Connection lines with another value
        // do not match.
        for (size_t at = headers.find(keepAlive); at != std::string::npos;
             at = headers.find(keepAlive)) {
            headers.erase(at, keepAlive.size());
        }
    }
    // A Cookie line already in the headers wins, and args.cookies is then not sent. Otherwise
    // "a=1" becomes "Cookie: a=1", while text that already contains "Cookie:" is added as it
    // stands.
    if (!args.cookies.empty() && !detail::ContainsIgnoreCase(headers, "Cookie:")) {
        headers += kCrLf;
        if (!detail::ContainsIgnoreCase(args.cookies, "Cookie:")) {
            headers += "Cookie: ";
        }
        headers += args.cookies;
        headers += kCrLf;
    }
    return headers;
}

// Done also covers a body that broke off after a complete head, so the caller can still hand out
// what arrived.
enum class Step { Done, Failed };

// Everything from opening the handle to reading the body.
Step Transfer(HttpRequestArgs& args, const std::string& body, detail::ResponseCapture& capture) {
    ParsedAddress address;
    if (!ParseAddress(args.url, address)) {
        args.statusText = kBadAddress;
        return Step::Failed;
    }
    // Declared before the handle, which may still report into it while it is cleaned up.
    char errorText[CURL_ERROR_SIZE];
    detail::CurlEasy easy = detail::MakeEasyHandle();
    if (!easy) {
        args.statusText = kNoSession;
        return Step::Failed;
    }
    CURL* handle = easy.get();
    // For an http address the proxy "host:8080" is passed to PickProxy as "http=host:8080"; for
    // https it goes in as written. With no proxy an empty string is still applied, which makes the
    // request go direct whatever proxy the environment names.
    if (!detail::ApplyProxy(
            handle, args.proxy.empty()
                        ? std::string()
                        : detail::PickProxy(address.https ? args.proxy : "http=" + args.proxy,
                                            address.https))) {
        args.statusText = kNoSession;
        return Step::Failed;
    }
    // The LL factor makes the product 64-bit: 3000000 seconds is 3000000000 ms, beyond a 32-bit
    // int. A value of 5 gives 5000, while 0 or a negative one gives 30000.
    const long long timeout =
        args.timeoutSeconds < 1 ? kDefaultTimeoutMilliseconds : args.timeoutSeconds * 1000LL;
    // The same limit goes to the capture and to the handle; either can stop the transfer, so the
    // failure check below asks both.
    capture.SetBodyLimit(args.maxBodyBytes);
    if (!detail::ApplyTimeouts(handle, timeout) || !detail::ApplyErrorBuffer(handle, errorText) ||
        !detail::ApplySizeLimit(handle, args.maxBodyBytes)) {
        args.statusText = kTimeoutsRefused;
        return Step::Failed;
    }
    if (curl_easy_setopt(handle, CURLOPT_URL, args.url.c_str()) != CURLE_OK) {
        args.statusText = kNoConnection;
        return Step::Failed;
    }
    if (!detail::ApplyMethodAndBody(handle, args.method, body, true) || !capture.Attach(handle)) {
        args.statusText = kNoRequest;
        return Step::Failed;
    }
    // Both parts must be present: a user name without a password sends no credentials at all.
    if (!args.userName.empty() && !args.password.empty() &&
        (curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC) != CURLE_OK ||
         curl_easy_setopt(handle, CURLOPT_USERNAME, args.userName.c_str()) != CURLE_OK ||
         curl_easy_setopt(handle, CURLOPT_PASSWORD, args.password.c_str()) != CURLE_OK)) {
        args.statusText = kCredentialsRefused;
        return Step::Failed;
    }
    if (!args.proxyUser.empty() && !args.proxyPassword.empty() &&
        (curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_BASIC) != CURLE_OK ||
         curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, args.proxyUser.c_str()) != CURLE_OK ||
         curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, args.proxyPassword.c_str()) != CURLE_OK)) {
        args.statusText = kCredentialsRefused;
        return Step::Failed;
    }
    // With cookies of its own the request also keeps those that redirects on the way set.
    if (!args.cookies.empty() && curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "") != CURLE_OK) {
        args.statusText = kCookieSwitchRefused;
        return Step::Failed;
    }
    // Also decides below whether a 3xx head is the answer itself or only a hop on the way.
    const bool follow = !args.noRedirect;
    if (curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, detail::kMaxRedirects) != CURLE_OK) {
        args.statusText = kRedirectSwitchRefused;
        return Step::Failed;
    }
    const std::string headerText = BuildHeaderText(args);
    // libcurl keeps just the pointer to this list, so the list must live until the transfer has
    // ended.
    detail::CurlHeaderList headerList;
    if (!detail::AppendHeaderText(headerList, headerText, false) ||
        !detail::SuppressUnaskedHeaders(headerList, headerText) ||
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.Get()) != CURLE_OK) {
        args.statusText = kHeadersRefused;
        return Step::Failed;
    }

    const detail::TransferOutcome outcome = detail::RunWorkerTransfer(handle);
    if (outcome.code == CURLE_OK) {
        return Step::Done;
    }
    if (capture.BodyLimitExceeded() || outcome.code == CURLE_FILESIZE_EXCEEDED) {
        // Not a cut answer to read on: what came is the start of something far too large.
        args.statusText = kReadFailed;
        return Step::Failed;
    }
    // A followed redirect's head is not the answer; a failure after it is the next hop's.
    const int status = capture.StatusCode();
    // The leading line feed ties the match to the start of a line, so "Content-Location:" does not
    // count. A 304 without Location, or a 302 while redirects are off, is therefore a final
    // answer.
    const bool leftBehind = follow && status >= 300 && status < 400 &&
                            detail::ContainsIgnoreCase(capture.HeaderBlock(), "\nLocation:");
    if (capture.HeadComplete() && !leftBehind) {
        // The body broke off: what arrived is kept, and the status line replaces this.
        args.statusText = kReadFailed;
        return Step::Done;
    }
    if (leftBehind) {
        // A loop, a scheme the request does not follow to, TLS failing at the next hop: the
        // numbered texts alone would blame the caller's address or a silent server.
        args.statusText =
            std::string(kNoResponse) + "（" + detail::FailureReason(outcome.code, errorText) + "）";
        return Step::Failed;
    }
    // Separates the two messages: a size above 0 means request bytes went out and no answer came
    // (712), while 0 means it failed earlier, for instance while connecting (711).
    long requestSize = 0;
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestSize);
    if (outcome.code == CURLE_URL_MALFORMAT || outcome.code == CURLE_UNSUPPORTED_PROTOCOL) {
        args.statusText = kBadAddress;
    } else {
        args.statusText = requestSize > 0 ? kNoResponse : kSendFailed;
    }
    return Step::Failed;
}

}  // namespace

// Before a complete head arrives only statusText is written, so the other result fields keep what
// they held.
std::string HttpRequest(HttpRequestArgs& args) {
    if (!LibcurlSpeaksHttp()) {
        args.statusText = kNoHttpSupport;
        return {};
    }
    // Bound by reference, so the body stays in args, which must not change while the transfer
    // runs.
    const std::string& body = args.bodyBytes.empty() ? args.bodyText : args.bodyBytes;
    detail::ResponseCapture capture;
    const Step step = Transfer(args, body, capture);
    if (step != Step::Done || !capture.HeadComplete()) {
        return {};
    }

    args.returnedHeaders = capture.HeaderBlock();
    // A view into args.returnedHeaders: that field must stay untouched until the loop below is
    // done.
    const std::string_view headers = args.returnedHeaders;
    const size_t statusEnd = headers.find(kCrLf);
    // Nine is the length of "HTTP/1.1 ". For "HTTP/1.1 200 OK" the line break is at 15, so 6
    // characters from offset 9 give "200 OK". Without a line break the count stays huge and substr
    // stops at the end of the text.
    args.statusText =
        headers.size() > 9 ? std::string(headers.substr(9, statusEnd - 9)) : std::string();

    for (std::string_view line : detail::SplitAt(headers, kCrLf)) {
        detail::CollectSetCookieLine(line, args.returnedCookies);
        // The 10 below is the length of this prefix. If several such lines occur, the last one
        // wins; with none, redirectLocation keeps its earlier value.
        if (detail::StartsWithIgnoreCase(line, "Location: ")) {
            args.redirectLocation = std::string(line.substr(10));
        }
    }
    detail::TrimCookieSeparator(args.returnedCookies);
    if (args.mergeCookies && !args.cookies.empty()) {
        args.returnedCookies = detail::MergeCookies(args.cookies, args.returnedCookies);
    }

    // The move has to come first, since the decoder reads the bytes from args; the caller gets
    // both the raw bytes and the text.
    args.responseBytes = std::move(capture.Body());
    return detail::ResponseBodyText(args.responseBytes);
}

}  // namespace corvane::net
