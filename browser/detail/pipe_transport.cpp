#include "browser/detail/pipe_transport.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "browser/detail/message_splitter.h"

namespace corvane::browser::detail {

namespace {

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
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &previous_);
    }
    ~SigpipeGuard() {
        if (!alreadyPending_) {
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

constexpr std::size_t kReadChunk = 256 * 1024;

}  // namespace

PipeTransport::PipeTransport(UniqueFd toBrowser, UniqueFd fromBrowser)
    : toBrowser_(std::move(toBrowser)), fromBrowser_(std::move(fromBrowser)) {
    MakePipe(wake_);
}

bool PipeTransport::Write(std::string_view message) {
    std::lock_guard lock(writeMutex_);
    if (!toBrowser_.Valid()) {
        return false;
    }
    SigpipeGuard guard;
    std::string framed;
    framed.reserve(message.size() + 1);
    framed.append(message);
    framed.push_back('\0');
    std::string_view rest = framed;
    while (!rest.empty()) {
        const ssize_t written = ::write(toBrowser_.Get(), rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The browser is gone; later writes fail at once instead of trying again.
            toBrowser_.Reset();
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void PipeTransport::ReadLoop(const std::function<void(std::string&&)>& onMessage) {
    MessageSplitter splitter;
    std::string chunk(kReadChunk, '\0');
    pollfd fds[2] = {{fromBrowser_.Get(), POLLIN, 0}, {wake_.read.Get(), POLLIN, 0}};
    for (;;) {
        fds[0].revents = 0;
        fds[1].revents = 0;
        const int ready = ::poll(fds, wake_.read.Valid() ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        const ssize_t got = ::read(fromBrowser_.Get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        for (auto& message :
             splitter.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)))) {
            onMessage(std::move(message));
        }
    }
}

void PipeTransport::Interrupt() {
    if (wake_.write.Valid()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wake_.write.Get(), &byte, 1);
    }
}

}  // namespace corvane::browser::detail
