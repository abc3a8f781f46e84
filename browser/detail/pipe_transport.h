#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "browser/detail/unique_fd.h"

namespace corvane::browser::detail {

// The two pipes of --remote-debugging-pipe: the browser reads messages on its fd 3
// and writes on its fd 4, each message a JSON text ended by a NUL byte.
class PipeTransport {
public:
    PipeTransport(UniqueFd toBrowser, UniqueFd fromBrowser);
    PipeTransport(const PipeTransport&) = delete;
    PipeTransport& operator=(const PipeTransport&) = delete;

    // Writes one message and its end mark; whole messages only, from any thread.
    // False once the browser's end is gone.
    bool Write(std::string_view message);

    // Reads until the browser closes its end or Interrupt() is called, handing each
    // complete message to `onMessage` on the calling thread.
    void ReadLoop(const std::function<void(std::string&&)>& onMessage);

    // Makes ReadLoop return soon, from any thread.
    void Interrupt();

private:
    std::mutex writeMutex_;
    UniqueFd toBrowser_;
    UniqueFd fromBrowser_;
    PipePair wake_;
};

}  // namespace corvane::browser::detail
