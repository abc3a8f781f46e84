#include "net/file_fetch.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <system_error>

#include <curl/curl.h>

#include "net/detail/content_range.h"
#include "net/detail/curl_handle.h"
#include "net/detail/curl_transfer.h"
#include "net/detail/header_helpers.h"
#include "net/detail/request_setup.h"

namespace corvane::net {

namespace {

// A transfer that moves no byte for this long has stalled.
constexpr long long kStallMilliseconds = 60000;
constexpr std::string_view kUserAgent = "User-Agent: Mozilla/5.0 (X11; Linux x86_64) corvane";

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Every request follows redirects and gives up on a stall.
bool PrepareFileGet(CURL* easy, const std::string& address, const detail::CurlHeaderList& headers) {
    return detail::PrepareGet(easy, address, headers, true) &&
           detail::ApplyTimeouts(easy, kStallMilliseconds);
}

std::string StatusFailure(int status) {
    return status == 0 ? std::string("no answer") : "HTTP status " + std::to_string(status);
}

}  // namespace

RemoteFileInfo ProbeRemoteFile(const std::string& address) {
    RemoteFileInfo info;
    detail::CurlHeaderList headers;
    detail::ResponseCapture capture;
    detail::CurlEasy easy = detail::MakeEasyHandle();
    if (!easy || !headers.Append(kUserAgent) || !headers.Append("Range: bytes=0-0") ||
        !PrepareFileGet(easy.get(), address, headers) || !capture.Attach(easy.get())) {
        info.failure = "cannot set up the request";
        return info;
    }
    // Only the head matters; a server that ignores the range would send the whole file.
    capture.SetBodySink([](std::string_view) { return false; });
    const detail::TransferOutcome outcome = detail::RunWorkerTransfer(easy.get());
    if (!capture.HeadComplete()) {
        info.failure = curl_easy_strerror(outcome.code);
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
    }
    return info;
}

FetchOutcome FetchToFile(const std::string& address, const std::filesystem::path& file,
                         const FetchProgress& progress) {
    FetchOutcome result;
    std::error_code error;
    const std::uintmax_t existing = std::filesystem::file_size(file, error);
    const std::int64_t offset = error ? 0 : static_cast<std::int64_t>(existing);

    detail::CurlHeaderList headers;
    detail::ResponseCapture capture;
    detail::CurlEasy easy = detail::MakeEasyHandle();
    if (!easy || !headers.Append(kUserAgent) ||
        (offset > 0 && !headers.Append("Range: bytes=" + std::to_string(offset) + "-")) ||
        !PrepareFileGet(easy.get(), address, headers) || !capture.Attach(easy.get())) {
        result.failure = "cannot set up the request";
        return result;
    }

    // Decided when the first body byte arrives, from the head of the final answer.
    File out;
    std::int64_t total = -1;
    std::int64_t done = 0;
    std::string refusal;
    const auto open = [&]() -> bool {
        const int status = capture.StatusCode();
        const std::string& head = capture.HeaderBlock();
        std::int64_t start = 0;
        if (status == 206) {
            const detail::ContentRange range =
                detail::ParseContentRange(detail::ResponseHeaderValue(head, "Content-Range"));
            if (range.first != offset) {
                refusal = "the server answered another range";
                return false;
            }
            start = offset;
            total = range.total;
        } else if (status == 200) {
            const std::int64_t length = detail::ContentLength(head);
            total = length;
        } else {
            refusal = StatusFailure(status);
            return false;
        }
        std::error_code resizeError;
        std::filesystem::resize_file(file, static_cast<std::uintmax_t>(start), resizeError);
        out.reset(std::fopen(file.c_str(), start > 0 ? "ab" : "wb"));
        if (!out) {
            refusal = "cannot write " + file.string();
            return false;
        }
        done = start;
        return true;
    };
    capture.SetBodySink([&](std::string_view chunk) {
        if (!out && !open()) {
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
    const int status = capture.StatusCode();
    if (!out && outcome.code == CURLE_OK) {
        // No body byte came: an empty file, a file that was already complete, or an error.
        const std::string& head = capture.HeaderBlock();
        if (status == 416 &&
            detail::ParseContentRange(detail::ResponseHeaderValue(head, "Content-Range")).total ==
                offset) {
            result.complete = true;
            result.size = offset;
            return result;
        }
        if (status == 200 && detail::ContentLength(head) <= 0) {
            out.reset(std::fopen(file.c_str(), "wb"));
            total = 0;
        } else {
            result.failure = StatusFailure(status);
            return result;
        }
    }
    const bool flushed = out && std::fflush(out.get()) == 0;
    out.reset();
    result.size = done;
    if (!refusal.empty()) {
        result.failure = refusal;
    } else if (outcome.code != CURLE_OK) {
        result.failure = curl_easy_strerror(outcome.code);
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
