#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/unique_fd.h"

namespace corvane::platform {

// A pipe whose both ends are close-on-exec, so no child process inherits them unless it
// is handed one on purpose.
struct PipePair {
    UniqueFd read;
    UniqueFd write;
};

// Creates a close-on-exec pipe; false (and errno set) on failure.
bool MakePipe(PipePair& pipe);

// Makes reads and writes on `fd` return at once where they would wait. False on failure.
bool SetNonBlocking(const UniqueFd& fd);

// What one read gave.
struct ReadResult {
    enum class Status { kData, kEnd, kWouldBlock, kFailed };
    Status status = Status::kFailed;
    std::size_t size = 0;  // bytes read, for kData
};

// Reads what `fd` has, at most `buffer.size()` bytes; an interrupted read is retried.
ReadResult ReadSome(const UniqueFd& fd, std::span<char> buffer);

enum class WaitStatus { kReady, kTimedOut, kFailed };

// Waits until one of `fds` has something to read (data, its end, or an error), or until
// `timeout` has passed (none: no bound). `ready[i]` tells which; a descriptor of -1 is
// skipped. An interrupted wait goes on for the rest of its time.
WaitStatus WaitReadable(std::span<const int> fds, std::span<bool> ready,
                        std::optional<std::chrono::milliseconds> timeout);

// How a bounded write ended.
struct WriteResult {
    enum class Status {
        kWritten,   // every byte
        kBroken,    // the reader is gone or the descriptor failed
        kTimedOut,  // the reader took nothing for too long
        kStopped,   // the caller's stop request ended the wait
    };
    Status status = Status::kBroken;
    std::size_t written = 0;  // bytes that went out before it ended
};

// Writes all of `bytes` to a non-blocking `fd`, waiting while the reader lets it fill, up
// to `deadline`. `stopRequested` (optional) is asked between short slices of the wait, so
// a stop ends it promptly. A reader that went away is kBroken, never the SIGPIPE that
// would end the whole program.
WriteResult WriteAll(const UniqueFd& fd, std::string_view bytes,
                     std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& stopRequested = {});

// Writes what fits of `bytes` without waiting (a wake-up byte); the number written.
std::size_t WriteNow(const UniqueFd& fd, std::string_view bytes);

}  // namespace corvane::platform
