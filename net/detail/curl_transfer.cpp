/*
 * Drives an easy handle through a multi handle so that a transfer can be broken off between steps,
 * and gathers the response through libcurl's callbacks. A ResponseCapture is attached before the
 * run; OnHeader and OnBody are then called from inside curl_multi_perform, while Run alternates
 * between performing, asking for an abort and waiting. RunTransfer does this with a runner of its
 * own, and RunWorkerTransfer adds the thread's stop request to the reasons for an abort.
 */
#include "net/detail/curl_transfer.h"

#include <cstdlib>

#include "util/stop_state.h"

namespace corvane::net::detail {

namespace {

constexpr int kAbortCheckMilliseconds = 50;

// Detaches the easy handle from the multi handle on every way out, before either is
// cleaned up.
class MultiMembership {
public:
    MultiMembership(CURLM* multi, CURL* easy)
        : multi_(multi), easy_(easy), added_(curl_multi_add_handle(multi, easy) == CURLM_OK) {}
    ~MultiMembership() {
        if (added_) {
            curl_multi_remove_handle(multi_, easy_);
        }
    }
    MultiMembership(const MultiMembership&) = delete;
    MultiMembership& operator=(const MultiMembership&) = delete;

    bool Added() const { return added_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool added_;
};

}  // namespace

bool ResponseCapture::Attach(CURL* easy) {
    return curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ResponseCapture::OnHeader) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ResponseCapture::OnBody) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK;
}

size_t ResponseCapture::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto& capture = *static_cast<ResponseCapture*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        capture.headers_.clear();
        // Body bytes kept from an earlier response go too, so they neither mix with the last one's
        // nor count towards its limit. Chunks already given to a sink cannot be taken back.
        capture.body_.clear();
        capture.headComplete_ = false;
        // In "HTTP/1.1 302 Found" the blank is at 8, so the three characters from 9 give 302.
        const size_t codeStart = line.find(' ');
        capture.status_ = codeStart == std::string_view::npos
                              ? 0
                              : std::atoi(std::string(line.substr(codeStart + 1, 3)).c_str());
    }
    capture.headers_.append(line);
    if (line == "\r\n" || line == "\n") {
        capture.headComplete_ = true;
    }
    return line.size();
}

size_t ResponseCapture::OnBody(char* data, size_t size, size_t count, void* self) {
    auto& capture = *static_cast<ResponseCapture*>(self);
    const std::string_view chunk(data, size * count);
    if (capture.sink_) {
        return capture.sink_(chunk) ? chunk.size() : 0;
    }
    // Subtracting avoids the overflow that adding the sizes could cause. With a limit of 10 and 8
    // bytes kept, a chunk of 3 is refused whole and the body stays at 8.
    if (chunk.size() > capture.bodyLimit_ - capture.body_.size()) {
        capture.bodyLimitExceeded_ = true;
        return 0;
    }
    capture.body_.append(chunk);
    return chunk.size();
}

TransferRunner::TransferRunner() : multi_(curl_multi_init()) {}

TransferOutcome TransferRunner::Run(CURL* easy, const std::function<bool()>& shouldAbort) {
    if (shouldAbort && shouldAbort()) {
        return {CURLE_ABORTED_BY_CALLBACK, true};
    }
    CURLM* multi = multi_.get();
    if (multi == nullptr) {
        return {CURLE_OUT_OF_MEMORY, false};
    }
    MultiMembership membership(multi, easy);
    if (!membership.Added()) {
        return {CURLE_FAILED_INIT, false};
    }
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return {CURLE_FAILED_INIT, false};
        }
        // Tested before shouldAbort, so a transfer that has just finished reports its own result
        // even if a stop arrived meanwhile.
        if (running == 0) {
            break;
        }
        if (shouldAbort && shouldAbort()) {
            return {CURLE_ABORTED_BY_CALLBACK, true};
        }
        // The wait ends early when a socket is ready, so the 50 ms bound the gap between abort
        // checks and do not slow down an active transfer.
        curl_multi_poll(multi, nullptr, 0, kAbortCheckMilliseconds, nullptr);
    }
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            // The code is copied out here because the message is no longer valid once membership
            // removes the handle.
            return {message->data.result, false};
        }
    }
    return {CURLE_FAILED_INIT, false};
}

TransferOutcome RunTransfer(CURL* easy, const std::function<bool()>& shouldAbort) {
    TransferRunner runner;
    return runner.Run(easy, shouldAbort);
}

TransferOutcome RunWorkerTransfer(CURL* easy, const std::function<bool()>& giveUp) {
    const TransferOutcome outcome = RunTransfer(
        easy, [&giveUp] { return util::ThreadStopRequested() || (giveUp && giveUp()); });
    // When only giveUp ended the transfer, this call does not throw and the aborted outcome is
    // returned.
    if (outcome.aborted) {
        util::ThrowIfStopRequested();
    }
    return outcome;
}

}  // namespace corvane::net::detail
