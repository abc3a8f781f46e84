#include "net/com_http_request.h"

#include <string_view>

#include <curl/curl.h>

#include "net/detail/ascii_text.h"
#include "net/detail/curl_handle.h"
#include "net/detail/curl_transfer.h"
#include "net/detail/header_helpers.h"
#include "net/detail/request_setup.h"
#include "net/http_method.h"
#include "util/text.h"

namespace corvane::net {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr long long kDefaultTimeoutMilliseconds = 15000;
// What the request object keeps when its caller leaves the timeouts alone.
constexpr long long kOwnConnectMilliseconds = 60000;
constexpr long long kOwnStallMilliseconds = 30000;

// The probes have no blank after the colon; Referer takes the address.
std::string CompleteHeaders(std::string headers, const ComHttpRequestArgs& args) {
    const bool post = HttpMethodCode(args.method) == 1;
    const auto add = [&headers](std::string_view probe, std::string_view line) {
        if (!detail::ContainsIgnoreCase(headers, probe)) {
            headers += kCrLf;
            headers += line;
        }
    };
    add("Accept:", "Accept: */*");
    add("Referer:", "Referer: " + args.url);
    add("Accept-Language:", "Accept-Language: zh-cn");
    add("User-Agent:", "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    if (post) {
        add("Content-Type:", "Content-Type: application/x-www-form-urlencoded");
    }
    return headers;
}

// One header as the request object sets it: name and value trimmed; a line without a
// name is refused and the request goes on without it.
void SetRequestHeader(detail::CurlHeaderList& list, std::string& sent, std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = util::Trim(line.substr(0, colon));
    const std::string_view value = util::Trim(line.substr(colon + 1));
    if (name.empty() || (name == "Connection" && value == "keep-alive")) {
        return;
    }
    const std::string header = std::string(name) + ": " + std::string(value);
    if (detail::AppendHeaderLine(list, header)) {
        sent += header;
        sent += kCrLf;
    }
}

enum class Outcome { NoHandle, Done, Failed };

Outcome Transfer(ComHttpRequestArgs& args, const std::string& body,
                 detail::ResponseCapture& capture) {
    args.failureReason = "无法建立请求";
    // Declared before the handle, which may still report into it while it is cleaned up.
    char errorText[CURL_ERROR_SIZE];
    detail::CurlEasy easy = detail::MakeEasyHandle();
    if (!easy) {
        return Outcome::NoHandle;
    }
    CURL* handle = easy.get();
    detail::ApplyErrorBuffer(handle, errorText);
    capture.SetBodyLimit(args.maxBodyBytes);
    detail::ApplySizeLimit(handle, args.maxBodyBytes);
    // Each step that the handle refuses is skipped, as the request object's calls are; a
    // request that cannot go out at all shows as empty bytes and status 0.
    if (args.timeoutSeconds != -1) {
        const long long limit =
            args.timeoutSeconds < 1 ? kDefaultTimeoutMilliseconds : args.timeoutSeconds * 1000LL;
        detail::ApplyTimeouts(handle, limit);
    } else {
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(kOwnConnectMilliseconds));
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(kOwnStallMilliseconds / 1000));
    }
    detail::ApplyProxy(handle, args.proxy);
    if (curl_easy_setopt(handle, CURLOPT_URL, args.url.c_str()) != CURLE_OK ||
        !detail::ApplyMethodAndBody(handle, args.method, body, true) || !capture.Attach(handle)) {
        return Outcome::Failed;
    }
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, args.noRedirect ? 0L : 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, detail::kMaxRedirects);

    std::string headerText = args.extraHeaders;
    if (args.completeHeaders) {
        headerText = CompleteHeaders(std::move(headerText), args);
    }
    if (args.normalizeHeaderNames) {
        headerText = detail::NormalizeHeaderNames(headerText);
    }

    detail::CurlHeaderList headerList;
    std::string sent;
    if (!args.proxy.empty() && !args.proxyUser.empty()) {
        if (args.proxyAuthMode == 1) {
            // Preemptive Basic: the proxy sees "Proxy-Authorization: Basic ..." on the
            // first request (and on the CONNECT of a TLS address, never the server).
            curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, args.proxyUser.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, args.proxyPassword.c_str());
        } else if (args.proxyAuthMode == 0) {
            // Server credentials, given only when the server asks for them.
            curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
            curl_easy_setopt(handle, CURLOPT_USERNAME, args.proxyUser.c_str());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, args.proxyPassword.c_str());
        }
    }
    if (args.cookies) {
        std::string& cookies = *args.cookies;
        if (!cookies.empty() && detail::ContainsIgnoreCase(cookies, "Cookie:")) {
            cookies = detail::RemoveAllIgnoreCase(cookies, "Cookie:");
        }
        // An empty value still goes out as an empty Cookie header.
        const std::string line = "Cookie: " + std::string(util::Trim(cookies));
        if (detail::AppendHeaderLine(headerList, line)) {
            sent += line;
            sent += kCrLf;
        }
    }
    if (headerText.find(kCrLf) == std::string::npos) {
        SetRequestHeader(headerList, sent, headerText);
    } else {
        for (std::string_view line : detail::SplitAt(headerText, kCrLf)) {
            if (!line.empty()) {
                SetRequestHeader(headerList, sent, line);
            }
        }
    }
    detail::SuppressUnaskedHeaders(headerList, sent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.Get());

    const detail::TransferOutcome outcome = detail::RunWorkerTransfer(handle);
    if (outcome.code == CURLE_OK) {
        args.failureReason.clear();
        return Outcome::Done;
    }
    args.failureReason = capture.BodyLimitExceeded()
                             ? "回答超过 " + std::to_string(args.maxBodyBytes) + " 字节"
                             : detail::FailureReason(outcome.code, errorText);
    return Outcome::Failed;
}

}  // namespace

std::string ComHttpRequest(ComHttpRequestArgs& args) {
    const std::string& body = args.bodyBytes.empty() ? args.bodyText : args.bodyBytes;
    detail::ResponseCapture capture;
    const Outcome outcome = Transfer(args, body, capture);
    if (outcome == Outcome::NoHandle) {
        return {};
    }
    // A request that failed on the way still runs the cookie steps, over no headers.
    const bool answered = outcome == Outcome::Done && capture.HeadComplete();
    if (answered) {
        const std::string_view block = capture.HeaderBlock();
        const size_t statusEnd = block.find(kCrLf);
        args.returnedHeaders = statusEnd == std::string_view::npos
                                   ? std::string()
                                   : std::string(block.substr(statusEnd + 2));
        args.statusCode = capture.StatusCode();
    } else {
        args.returnedHeaders.clear();
        args.statusCode = 0;
    }

    for (std::string_view line : detail::SplitAt(args.returnedHeaders, kCrLf)) {
        detail::CollectSetCookieLine(line, args.returnedCookies);
    }
    detail::TrimCookieSeparator(args.returnedCookies);
    if (args.mergeCookies && args.cookies) {
        args.returnedCookies = detail::MergeCookies(*args.cookies, args.returnedCookies);
    }
    return answered ? std::move(capture.Body()) : std::string();
}

}  // namespace corvane::net
