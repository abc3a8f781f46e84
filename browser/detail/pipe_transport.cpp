#include "browser/detail/pipe_transport.h"

#include <array>
#include <thread>
#include <vector>

#include "browser/detail/message_splitter.h"
#include "util/stop_state.h"

namespace corvane::browser::detail {

namespace {

constexpr std::size_t kReadChunk = 256 * 1024;
// How often a writer waiting for another one tries again. A plain mutex tried in slices,
// not a timed one: ThreadSanitizer cannot follow the clock-based lock that GCC's
// std::timed_mutex uses and reports every unlock of it as a fault.
constexpr auto kLockSlice = std::chrono::milliseconds(1);

}  // namespace

PipeTransport::PipeTransport(UniqueFd toBrowser, UniqueFd fromBrowser,
                             std::chrono::milliseconds writeBound)
    : writeBound_(writeBound),
      toBrowser_(std::move(toBrowser)),
      fromBrowser_(std::move(fromBrowser)) {
    // A full pipe makes a write wait in slices, not block: the wait stays bounded and
    // stoppable.
    if (toBrowser_.Valid() && !platform::SetNonBlocking(toBrowser_)) {
        toBrowser_.Reset();
    }
    if (platform::MakePipe(wake_)) {
        platform::SetNonBlocking(wake_.write);
    }
}

bool PipeTransport::Write(std::string_view message) {
    const auto deadline = std::chrono::steady_clock::now() + writeBound_;
    // Another writer may be the one waiting on the browser: this caller's wait for it is
    // bounded and stoppable as well.
    std::unique_lock lock(writeMutex_, std::defer_lock);
    while (!lock.try_lock()) {
        if (util::ThreadStopRequested() || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLockSlice);
    }
    if (!toBrowser_.Valid()) {
        return false;
    }
    std::string framed;
    framed.reserve(message.size() + 1);
    framed.append(message);
    framed.push_back('\0');
    const platform::WriteResult result = platform::WriteAll(
        toBrowser_, framed, deadline, [] { return util::ThreadStopRequested(); });
    switch (result.status) {
        case platform::WriteResult::Status::kWritten:
            return true;
        case platform::WriteResult::Status::kStopped:
            if (result.written == 0) {
                return false;  // nothing went out: the stream is still whole
            }
            LoseBrowser();
            return false;
        case platform::WriteResult::Status::kBroken:
        case platform::WriteResult::Status::kTimedOut:
            LoseBrowser();
            return false;
    }
    return false;
}

void PipeTransport::LoseBrowser() {
    // Later writes fail at once instead of trying again, and the reader ends, so that the
    // connection reports the browser gone, as it does when the browser closes its end.
    toBrowser_.Reset();
    Interrupt();
}

void PipeTransport::ReadLoop(const std::function<void(std::string&&)>& onMessage) {
    MessageSplitter splitter;
    std::vector<char> chunk(kReadChunk);
    const std::array<int, 2> fds{fromBrowser_.Get(), wake_.read.Get()};
    std::array<bool, 2> ready{};
    for (;;) {
        if (platform::WaitReadable(fds, ready, std::nullopt) != platform::WaitStatus::kReady) {
            return;
        }
        if (ready[1]) {
            return;
        }
        if (!ready[0]) {
            continue;
        }
        const platform::ReadResult got = platform::ReadSome(fromBrowser_, chunk);
        if (got.status == platform::ReadResult::Status::kWouldBlock) {
            continue;
        }
        if (got.status != platform::ReadResult::Status::kData) {
            return;
        }
        for (auto& message : splitter.Feed(std::string_view(chunk.data(), got.size))) {
            onMessage(std::move(message));
        }
    }
}

void PipeTransport::Interrupt() {
    if (wake_.write.Valid()) {
        platform::WriteNow(wake_.write, "\1");
    }
}

}  // namespace corvane::browser::detail
