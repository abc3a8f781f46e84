/*
 * Makes pipes and moves bytes through them, retrying interrupted calls. Reading takes two steps:
 * WaitReadable tells which descriptors have something, then ReadSome takes one chunk and tells
 * data, end and emptiness apart. WriteAll alternates writes with short polls until it is done, out
 * of time or stopped, while WriteNow never polls. Both hold a SigpipeGuard, so a dead reader shows
 * as a failed write. WriteAll needs SetNonBlocking first, or its deadline could not end a blocked
 * write.
 */
#include "platform/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace corvane::platform {

namespace {

// How often a waiting write looks at its caller's stop request.
constexpr auto kWriteSlice = std::chrono::milliseconds(50);

// Writing into a pipe whose reader died raises SIGPIPE, which would end the whole
// program. The signal is blocked on this thread for the write and a pending one is
// consumed afterwards, so the process-wide disposition stays untouched.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE pending before the write is not ours: remembering it lets the destructor leave
        // it for delivery.
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &previous_);
    }
    ~SigpipeGuard() {
        if (!alreadyPending_) {
            // Consumed while still blocked, since restoring the mask first would deliver it; the
            // zero timeout returns at once when nothing is pending.
            const timespec zero{0, 0};
            while (sigtimedwait(&pipeSet_, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipeSet_{};
    sigset_t previous_{};
    bool alreadyPending_ = false;
};

// Rounds up, so that 0.3 ms left polls for 1 ms instead of spinning with 0; a deadline already
// passed gives 0.
int PollMilliseconds(std::chrono::steady_clock::duration wait) {
    const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return static_cast<int>(std::clamp<long long>(rounded, 0, 60 * 60 * 1000));
}

}  // namespace

bool MakePipe(PipePair& pipe) {
    int fds[2];
#if defined(__linux__)
    // Sets the flag in the same call, leaving no moment in which another thread's fork and exec
    // could inherit the ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
#else
    if (::pipe(fds) != 0) {
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
    pipe.read.Reset(fds[0]);
    pipe.write.Reset(fds[1]);
    return true;
}

bool SetNonBlocking(const UniqueFd& fd) {
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    // F_SETFL replaces the status flags, so the present ones are read first and kept.
    return flags >= 0 && ::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) == 0;
}

ReadResult ReadSome(const UniqueFd& fd, std::span<char> buffer) {
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
        if (got > 0) {
            return {ReadResult::Status::kData, static_cast<std::size_t>(got)};
        }
        // Zero means the end only for a non-empty buffer; a read of no bytes gives zero as well.
        if (got == 0) {
            return {ReadResult::Status::kEnd, 0};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return {ReadResult::Status::kWouldBlock, 0};
        }
        return {ReadResult::Status::kFailed, 0};
    }
}

WaitStatus WaitReadable(std::span<const int> fds, std::span<bool> ready,
                        std::optional<std::chrono::milliseconds> timeout) {
    std::vector<pollfd> polled;
    polled.reserve(fds.size());
    for (const int fd : fds) {
        // poll skips a negative descriptor, as this promises.
        polled.push_back(pollfd{fd, POLLIN, 0});
    }
    std::fill(ready.begin(), ready.end(), false);
    // Fixed once, so an interruption does not restart the timeout: 200 ms interrupted after 80
    // leaves 120.
    const auto deadline =
        std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    for (;;) {
        const int wait =
            timeout ? PollMilliseconds(deadline - std::chrono::steady_clock::now()) : -1;
        const int count = ::poll(polled.data(), polled.size(), wait);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WaitStatus::kFailed;
        }
        if (count == 0) {
            return WaitStatus::kTimedOut;
        }
        for (std::size_t i = 0; i < polled.size() && i < ready.size(); ++i) {
            // Not just POLLIN counts: a closed writer may show as POLLHUP alone, and the read that
            // follows tells the end.
            ready[i] = polled[i].revents != 0;
        }
        return WaitStatus::kReady;
    }
}

WriteResult WriteAll(const UniqueFd& fd, std::string_view bytes,
                     std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& stopRequested) {
    SigpipeGuard guard;
    WriteResult result;
    while (result.written < bytes.size()) {
        // Resumes after a partial write: with 4 of 10 bytes taken, the view holds the last 6.
        const std::string_view rest = bytes.substr(result.written);
        const ssize_t written = ::write(fd.Get(), rest.data(), rest.size());
        if (written > 0) {
            result.written += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result.status = WriteResult::Status::kBroken;
            return result;
        }
        // Full: wait for room in slices, so that a stop request is seen soon.
        for (;;) {
            // Asked before the deadline, so a stop wins when both apply; neither is looked at
            // while writes succeed.
            if (stopRequested && stopRequested()) {
                result.status = WriteResult::Status::kStopped;
                return result;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                result.status = WriteResult::Status::kTimedOut;
                return result;
            }
            // With 500 ms left this polls for 50 and asks again; with 20 left, for 20.
            pollfd writable{fd.Get(), POLLOUT, 0};
            const int count = ::poll(&writable, 1,
                                     PollMilliseconds(std::min<std::chrono::steady_clock::duration>(
                                         kWriteSlice, deadline - now)));
            if (count > 0) {
                // Room, or an error that the next write reports.
                break;
            }
            if (count < 0 && errno != EINTR) {
                result.status = WriteResult::Status::kBroken;
                return result;
            }
        }
    }
    result.status = WriteResult::Status::kWritten;
    return result;
}

// One successful write ends it, even a partial one; 0 stands for a full non-blocking pipe and for
// a failure alike.
std::size_t WriteNow(const UniqueFd& fd, std::string_view bytes) {
    SigpipeGuard guard;
    for (;;) {
        const ssize_t written = ::write(fd.Get(), bytes.data(), bytes.size());
        if (written >= 0) {
            return static_cast<std::size_t>(written);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

}  // namespace corvane::platform
