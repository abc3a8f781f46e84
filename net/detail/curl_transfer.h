#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "net/detail/curl_handle.h"

// Running one transfer of an easy handle and catching its response. Internal to the net
// layer.
namespace corvane::net::detail {

// The header block and body of the response a transfer ends on. Headers of responses
// that were left behind (redirects followed, "100 Continue") are dropped as each new status
// line arrives, so what stays is the last response's block, exactly as received.
class ResponseCapture {
public:
    // Receives each body chunk instead of the capture's own buffer; returning false
    // aborts the transfer (CURLE_WRITE_ERROR).
    using BodySink = std::function<bool(std::string_view chunk)>;

    ResponseCapture() = default;
    ResponseCapture(const ResponseCapture&) = delete;
    ResponseCapture& operator=(const ResponseCapture&) = delete;

    // Installs the header and write callbacks; the capture must outlive the transfer.
    bool Attach(CURL* easy);
    void SetBodySink(BodySink sink) { sink_ = std::move(sink); }
    // A body kept in memory that would grow past `bytes` aborts the transfer instead
    // (CURLE_WRITE_ERROR): a server that streams for ever must not fill the memory.
    void SetBodyLimit(std::size_t bytes) { bodyLimit_ = bytes; }
    bool BodyLimitExceeded() const { return bodyLimitExceeded_; }

    // Status line and header lines, each with its CR LF, and the closing blank line once
    // the head is complete.
    const std::string& HeaderBlock() const { return headers_; }
    bool HeadComplete() const { return headComplete_; }
    // The status code of the last status line; 0 before one arrived.
    int StatusCode() const { return status_; }
    // Body bytes of the last response when no sink is set.
    std::string& Body() { return body_; }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);

    std::string headers_;
    std::string body_;
    bool headComplete_ = false;
    int status_ = 0;
    BodySink sink_;
    std::size_t bodyLimit_ = static_cast<std::size_t>(-1);
    bool bodyLimitExceeded_ = false;
};

struct TransferOutcome {
    CURLcode code = CURLE_OK;
    bool aborted = false;  // ended because `shouldAbort` said so
};

// Runs transfers one after the other. Connections it opened stay open between them, so
// a series of requests to one server reuses them.
class TransferRunner {
public:
    TransferRunner();

    // Runs the transfer to its end; see RunTransfer.
    TransferOutcome Run(CURL* easy, const std::function<bool()>& shouldAbort);

private:
    CurlMulti multi_;
};

// Runs the transfer to its end. `shouldAbort` is asked before the start and then at least
// every 50 ms, also while resolving, connecting or waiting for a silent server, so an
// abort takes effect well within 100 ms. The easy handle is free again on return.
TransferOutcome RunTransfer(CURL* easy, const std::function<bool()>& shouldAbort);

// How every request made on behalf of a worker ends: RunTransfer with the calling worker's
// stop request as the abort. A stopped transfer throws WorkerStopped once the handle has
// left its multi handle, so no callback of the transfer runs after the throw; the caller's
// own handles are released as the throw unwinds. On other threads it simply runs to the end.
// `giveUp`, when given, also ends the transfer (aborted, nothing thrown) once it says so.
TransferOutcome RunWorkerTransfer(CURL* easy, const std::function<bool()>& giveUp = {});

}  // namespace corvane::net::detail
