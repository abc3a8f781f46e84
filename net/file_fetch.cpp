#include "net/file_fetch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "net/detail/answer_checks.h"
#include "net/detail/content_range.h"
#include "net/detail/curl_handle.h"
#include "net/detail/curl_transfer.h"
#include "net/detail/header_helpers.h"
#include "net/detail/request_setup.h"
#include "platform/stdio_file.h"

namespace corvane::net {

namespace {

constexpr std::string_view kUserAgent = "User-Agent: Mozilla/5.0 (X11; Linux x86_64) corvane";
// Bodies go into the file as they come: an encoded one would be refused, so none is asked
// for.
constexpr std::string_view kIdentity = "Accept-Encoding: identity";
// Enough of a body's start to tell an HTML document.
constexpr std::size_t kSniffBytes = 512;

// Every request of a download goes direct, as the ranged blocks do, follows redirects and
// gives up when too slow. One proxy rule for all of them: a probe through a proxy and
// blocks without one could see two different files.
bool PrepareFileGet(CURL* easy, const std::string& address, const detail::CurlHeaderList& headers,
                    const TransferLimits& limits, char* errorBuffer) {
    return detail::PrepareGet(easy, address, headers, true) && detail::ApplyProxy(easy, "") &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                            static_cast<long>(limits.connect.count())) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                            static_cast<long>(
                                std::max<std::int64_t>(limits.minBytesPerSecond, 1))) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                            static_cast<long>(std::max<long long>(limits.minSpeedWindow.count(),
                                                                  1))) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer) == CURLE_OK;
}

// The Referer line of a download's requests, when it names a page.
bool AppendReferer(detail::CurlHeaderList& headers, const std::string& referer) {
    return referer.empty() || headers.Append("Referer: " + referer);
}

std::string StatusFailure(int status) {
    return status == 0 ? std::string("no answer") : "HTTP status " + std::to_string(status);
}

// libcurl's reason for a failed transfer; its own speed check becomes "too slow".
std::string Failure(CURLcode code, const char* errorBuffer, const TransferLimits& limits) {
    if (code == CURLE_OPERATION_TIMEDOUT &&
        std::strncmp(errorBuffer, "Operation too slow", 18) == 0) {
        return "too slow: under " +
               std::to_string(std::max<std::int64_t>(limits.minBytesPerSecond, 1)) +
               " bytes/s for " + std::to_string(limits.minSpeedWindow.count()) + " s";
    }
    return detail::TransferFailure(code, errorBuffer);
}

}  // namespace

RemoteFileInfo ProbeRemoteFile(const std::string& address, const TransferLimits& limits,
                               const std::string& referer) {
    RemoteFileInfo info;
    detail::CurlHeaderList headers;
    detail::ResponseCapture capture;
    detail::CurlEasy easy = detail::MakeEasyHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    if (!easy || !headers.Append(kUserAgent) || !headers.Append(kIdentity) ||
        !headers.Append("Range: bytes=0-0") || !AppendReferer(headers, referer) ||
        !PrepareFileGet(easy.get(), address, headers, limits, errorBuffer) ||
        !capture.Attach(easy.get())) {
        info.failure = "cannot set up the request";
        return info;
    }
    // Only the head and the body's first bytes matter; a server that ignores the range
    // would send the whole file.
    std::string firstBytes;
    capture.SetBodySink([&firstBytes](std::string_view chunk) {
        firstBytes.append(chunk.substr(0, kSniffBytes));
        return false;
    });
    const detail::TransferOutcome outcome = detail::RunWorkerTransfer(easy.get());
    // The sink's own cut ends every transfer with a body; anything else that went wrong
    // (a redirect loop, a refused scheme, TLS after a redirect) is told in libcurl's words,
    // not as the status of the redirect it stopped at.
    if (!capture.HeadComplete() ||
        (outcome.code != CURLE_OK && outcome.code != CURLE_WRITE_ERROR)) {
        info.failure = Failure(outcome.code, errorBuffer, limits);
        return info;
    }
    info.status = capture.StatusCode();
    const std::string& head = capture.HeaderBlock();
    if (info.status == 206) {
        const detail::ContentRange range =
            detail::ParseContentRange(detail::ResponseHeaderValue(head, "Content-Range"));
        info.acceptsRanges = range.first == 0;
        info.size = range.total;
    } else if (info.status == 200) {
        info.size = detail::ContentLength(head);
    } else {
        info.failure = StatusFailure(info.status);
        return info;
    }
    if (detail::IsWebPageAnswer(head, firstBytes)) {
        info.failure = std::string(detail::kWebPageRefusal);
        return info;
    }
    info.etag = detail::ResponseHeaderValue(head, "ETag");
    info.lastModified = detail::ResponseHeaderValue(head, "Last-Modified");
    return info;
}

RangeOutcome FetchRange(const std::string& address, std::int64_t first, std::int64_t length,
                        const TransferLimits& limits, const std::string& referer) {
    RangeOutcome result;
    detail::CurlHeaderList headers;
    detail::ResponseCapture capture;
    detail::CurlEasy easy = detail::MakeEasyHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::int64_t last = first + length - 1;
    if (length <= 0 || !easy || !headers.Append(kUserAgent) || !headers.Append(kIdentity) ||
        !headers.Append("Range: bytes=" + std::to_string(first) + "-" + std::to_string(last)) ||
        !AppendReferer(headers, referer) ||
        !PrepareFileGet(easy.get(), address, headers, limits, errorBuffer) ||
        !capture.Attach(easy.get())) {
        result.failure = "cannot set up the request";
        return result;
    }
    // A server that ignores the range sends the whole file: the transfer ends once more
    // than the range has come.
    std::string body;
    bool tooLong = false;
    capture.SetBodySink([&](std::string_view chunk) {
        if (static_cast<std::int64_t>(body.size() + chunk.size()) > length) {
            tooLong = true;
            return false;
        }
        body.append(chunk);
        return true;
    });
    const detail::TransferOutcome outcome = detail::RunWorkerTransfer(easy.get());
    if (!capture.HeadComplete()) {
        result.failure = Failure(outcome.code, errorBuffer, limits);
        return result;
    }
    // An error status says nothing about the file.
    if (capture.StatusCode() != 200 && capture.StatusCode() != 206) {
        result.failure = StatusFailure(capture.StatusCode());
        return result;
    }
    result.answered = true;
    const std::string& head = capture.HeaderBlock();
    const detail::ContentRange range =
        detail::ParseContentRange(detail::ResponseHeaderValue(head, "Content-Range"));
    if (capture.StatusCode() != 206 || range.first != first || detail::HasContentEncoding(head)) {
        result.failure = "the server did not answer the range";
    } else if (tooLong ||
               (outcome.code == CURLE_OK && static_cast<std::int64_t>(body.size()) != length)) {
        result.failure = "the server answered another range";
    } else if (outcome.code != CURLE_OK) {
        // An answer cut short.
        result.answered = false;
        result.failure = Failure(outcome.code, errorBuffer, limits);
    } else {
        result.bytes = std::move(body);
    }
    return result;
}

FetchOutcome FetchToFile(const std::string& address, const std::filesystem::path& file,
                         const FetchProgress& progress, const TransferLimits& limits,
                         std::int64_t knownSize, const std::string& referer) {
    FetchOutcome result;
    detail::CurlHeaderList headers;
    detail::ResponseCapture capture;
    detail::CurlEasy easy = detail::MakeEasyHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    if (!easy || !headers.Append(kUserAgent) || !headers.Append(kIdentity) ||
        !AppendReferer(headers, referer) ||
        !PrepareFileGet(easy.get(), address, headers, limits, errorBuffer) ||
        !capture.Attach(easy.get())) {
        result.failure = "cannot set up the request";
        return result;
    }

    // Decided when the first body byte arrives, from the head of the final answer.
    platform::StdioFile out;
    std::int64_t total = -1;
    std::int64_t done = 0;
    std::string refusal;
    const auto open = [&](std::string_view firstChunk) -> bool {
        const std::string& head = capture.HeaderBlock();
        if (capture.StatusCode() != 200) {
            refusal = StatusFailure(capture.StatusCode());
            return false;
        }
        if (detail::HasContentEncoding(head)) {
            refusal = "the server sent an encoded body that was not asked for";
            return false;
        }
        if (detail::IsWebPageAnswer(head, firstChunk.substr(0, kSniffBytes))) {
            refusal = std::string(detail::kWebPageRefusal);
            return false;
        }
        total = detail::ContentLength(head);
        if (total < 0) {
            total = knownSize;
        } else if (knownSize >= 0 && total != knownSize) {
            refusal = "the file on the server changed";
            return false;
        }
        out = platform::OpenStdioFile(file, "wb");
        if (!out) {
            refusal = "cannot write " + file.string();
            return false;
        }
        return true;
    };
    capture.SetBodySink([&](std::string_view chunk) {
        if (!out && !open(chunk)) {
            return false;
        }
        if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size()) {
            refusal = "cannot write " + file.string();
            return false;
        }
        done += static_cast<std::int64_t>(chunk.size());
        if (progress) {
            progress(total, done);
        }
        return true;
    });

    const detail::TransferOutcome outcome = detail::RunWorkerTransfer(easy.get());
    if (!out && refusal.empty() && outcome.code == CURLE_OK) {
        // No body byte came: an empty file or an error.
        const std::string& head = capture.HeaderBlock();
        if (capture.StatusCode() == 200 && !detail::HasContentEncoding(head) &&
            detail::ContentLength(head) <= 0 && !detail::IsWebPageAnswer(head, {})) {
            out = platform::OpenStdioFile(file, "wb");
            total = 0;
            if (!out) {
                refusal = "cannot write " + file.string();
            }
        } else {
            refusal = StatusFailure(capture.StatusCode());
        }
    }
    const bool flushed = out && std::fflush(out.get()) == 0;
    out.reset();
    result.size = done;
    if (!refusal.empty()) {
        result.failure = refusal;
    } else if (outcome.code != CURLE_OK) {
        result.failure = Failure(outcome.code, errorBuffer, limits);
    } else if (!flushed) {
        result.failure = "cannot write " + file.string();
    } else if (total >= 0 && done != total) {
        result.failure =
            "incomplete: " + std::to_string(done) + " of " + std::to_string(total) + " bytes";
    } else {
        result.complete = true;
    }
    return result;
}

}  // namespace corvane::net
