/*
 * Runs one blocking request on a fresh libcurl easy handle and returns the raw body bytes without
 * decoding them. InetHttpRequest picks the body and calls Transfer, which derives the user agent,
 * rebuilds the address, configures the handle, completes the header lines and runs it. The shared
 * ResponseCapture holds the answer, from which the head and cookies are then copied into args. A
 * transfer that ends in an error yields no bytes, even if a head had arrived, and leaves its
 * reason in args.failureReason.
 */
#include "net/inet_http_request.h"

#include <algorithm>
#include <string_view>

#include <curl/curl.h>

#include "net/detail/ascii_text.h"
#include "net/detail/curl_handle.h"
#include "net/detail/curl_transfer.h"
#include "net/detail/header_helpers.h"
#include "net/detail/request_setup.h"
#include "net/detail/url_parts.h"
#include "net/http_method.h"
#include "util/text.h"

namespace corvane::net {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr size_t kHeaderBufferSize = 5000;

// Gives the default agent when the headers name none; otherwise the value of their User-Agent
// line, trimmed and cut to a single line.
std::string UserAgentOf(std::string_view headers) {
    if (!detail::ContainsIgnoreCase(headers, "User-Agent:")) {
        return std::string(kDefaultUserAgent);
    }
    // The added line break gives the search an end mark even when User-Agent is the last line.
    const std::string terminated = std::string(headers) + std::string(kCrLf);
    std::string agent(util::Trim(util::TextBetween(terminated, "User-Agent:", "\r\n")));
    if (agent.empty()) {
        // A colon is sure to exist, because the check above found "User-Agent:" in the text.
        const size_t colon = headers.find(':');
        agent = util::Trim(headers.substr(colon + 1));
    }
    // Only the first line can name the agent; the rest must not reach the request head.
    agent.resize(std::min(agent.size(), agent.find_first_of("\r\n")));
    // Cutting at the line break can leave trailing blanks, so "Foo " becomes "Foo".
    return std::string(util::Trim(agent));
}

// Unlike the header text of HttpRequest, this one ends without a line break, so each added line
// brings its own in front.
std::string CompleteHeaders(std::string headers, const InetHttpRequestArgs& args) {
    if (headers.empty()) {
        // Starting from a full line avoids a leading blank one; the Accept probe below then finds
        // it and adds nothing.
        headers = "Accept: */*";
    }
    // Works on `headers` by reference, so each probe also sees the lines added before it.
    const auto add = [&headers](std::string_view probe, std::string_view line) {
        if (!detail::ContainsIgnoreCase(headers, probe)) {
            headers += kCrLf;
            headers += line;
        }
    };
    add("Accept:", "Accept: */*");
    add("Referer:", "Referer: " + args.url);
    add("Accept-Language:", "Accept-Language: zh-cn");
    if (HttpMethodCode(args.method) == 1) {
        add("Content-Type:", "Content-Type: application/x-www-form-urlencoded");
    }
    return headers;
}

constexpr long long kDefaultTimeoutMilliseconds = 30000;

enum class Outcome { Done, Failed };

Outcome Transfer(InetHttpRequestArgs& args, const std::string& body,
                 detail::ResponseCapture& capture) {
    // Set up front, so that each early return during setup already carries a reason; it is
    // replaced or cleared only after the transfer has run.
    args.failureReason = "无法建立请求";
    std::string headers = args.extraHeaders;
    if (args.normalizeHeaderNames) {
        headers = detail::NormalizeHeaderNames(headers);
    }
    const bool https = detail::StartsWithIgnoreCase(args.url, "https://");
    const std::string userAgent = UserAgentOf(headers);

    // Declared before the handle, which may still report into it while it is cleaned up.
    char errorText[CURL_ERROR_SIZE];
    detail::CurlEasy easy = detail::MakeEasyHandle();
    if (!easy) {
        return Outcome::Failed;
    }
    CURL* handle = easy.get();
    const std::string proxy =
        args.proxy.empty() ? std::string()
                           : detail::PickProxy(https ? args.proxy : "http=" + args.proxy, https);
    // Rebuilt from its parts, so libcurl gets an explicit scheme and port even if the caller gave
    // neither.
    const std::string address = (https ? "https://" : "http://") + detail::UrlHostOf(args.url) +
                                ":" + std::to_string(detail::UrlPortOf(args.url)) +
                                detail::UrlPathOf(args.url);
    const long long timeout =
        args.timeoutSeconds < 1 ? kDefaultTimeoutMilliseconds : args.timeoutSeconds * 1000LL;
    capture.SetBodyLimit(args.maxBodyBytes);
    // The chain stops at the first refused option, and all of them share the reason set above.
    if (!detail::ApplyErrorBuffer(handle, errorText) || !detail::ApplyTimeouts(handle, timeout) ||
        !detail::ApplySizeLimit(handle, args.maxBodyBytes) || !detail::ApplyProxy(handle, proxy) ||
        curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str()) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_URL, address.c_str()) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, args.noRedirect ? 0L : 1L) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, detail::kMaxRedirects) != CURLE_OK ||
        !detail::ApplyMethodAndBody(handle, args.method, body, false) || !capture.Attach(handle)) {
        return Outcome::Failed;
    }
    // Without cookies of the caller's, cookies that redirects on the way set are kept.
    if (!args.cookies && curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "") != CURLE_OK) {
        return Outcome::Failed;
    }

    if (args.completeHeaders) {
        headers = CompleteHeaders(std::move(headers), args);
    }
    // Three cases: no value leaves cookies to libcurl, an empty one sends none and keeps libcurl's
    // handling off, and text is sent as a Cookie line.
    if (args.cookies && !args.cookies->empty()) {
        headers += kCrLf;
        if (args.cookies->find("Cookie:") == std::string::npos) {
            headers += "Cookie: ";
        }
        headers += *args.cookies;
    }
    // Must outlive the transfer, because libcurl does not copy the list.
    detail::CurlHeaderList headerList;
    if (!detail::AppendHeaderText(headerList, headers, true) ||
        !detail::SuppressUnaskedHeaders(headerList, headers) ||
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.Get()) != CURLE_OK) {
        return Outcome::Failed;
    }

    const detail::TransferOutcome outcome = detail::RunWorkerTransfer(handle, args.giveUp);
    if (outcome.code == CURLE_OK) {
        args.failureReason.clear();
        return Outcome::Done;
    }
    // The order matters: giving up and passing the size limit are this program's own decisions,
    // and are named as such before libcurl's words for the broken transfer are used.
    args.failureReason = outcome.aborted ? "已放弃"
                         : capture.BodyLimitExceeded()
                             ? "回答超过 " + std::to_string(args.maxBodyBytes) + " 字节"
                             : detail::FailureReason(outcome.code, errorText);
    return Outcome::Failed;
}

}  // namespace

std::string InetHttpRequest(InetHttpRequestArgs& args) {
    const std::string& body = args.bodyBytes.empty() ? args.bodyText : args.bodyBytes;
    detail::ResponseCapture capture;
    const Outcome outcome = Transfer(args, body, capture);
    if (outcome != Outcome::Done || !capture.HeadComplete()) {
        return {};
    }
    // The head is read into a fixed buffer that also needs room for its terminator.
    const std::string& head = capture.HeaderBlock();
    // A head of 4999 bytes is kept and one of 5000 is not. The blanks contain no Set-Cookie line,
    // so the collection below finds nothing.
    args.returnedHeaders =
        head.size() < kHeaderBufferSize ? head : std::string(kHeaderBufferSize, ' ');
    // Cleared first, so cookies from an earlier call with the same args do not mix in.
    args.returnedCookies.clear();
    detail::CollectSetCookies(args.returnedHeaders, args.returnedCookies);
    // Tests whether cookies were given, not whether they are non-empty: an empty string still goes
    // through the merge.
    if (args.mergeCookies && args.cookies) {
        args.returnedCookies = detail::MergeCookies(*args.cookies, args.returnedCookies);
    }
    // Body() is not a local variable, so without the move the bytes would be copied; the capture
    // ends here anyway.
    return std::move(capture.Body());
}

}  // namespace corvane::net
