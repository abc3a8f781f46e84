#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/pipe.h"
#include "platform/unique_fd.h"

namespace corvane::browser::detail {

using platform::UniqueFd;

// How long one message may wait for the browser to make room in its pipe. A browser that
// reads nothing for this long is hung, and is given up like one that died.
inline constexpr std::chrono::milliseconds kDefaultWriteBound{10000};

// The two pipes of --remote-debugging-pipe: the browser reads messages on its fd 3
// and writes on its fd 4, each message a JSON text ended by a NUL byte.
class PipeTransport {
public:
    PipeTransport(UniqueFd toBrowser, UniqueFd fromBrowser,
                  std::chrono::milliseconds writeBound = kDefaultWriteBound);
    PipeTransport(const PipeTransport&) = delete;
    PipeTransport& operator=(const PipeTransport&) = delete;

    // Writes one message and its end mark; whole messages only, from any thread. Waits at
    // most the write bound (waiting for another writer included), and less when the
    // calling worker's stop is requested; never throws. False when the message did not go
    // out. A browser that took nothing for the whole bound is lost as one whose pipe broke:
    // the sending end closes, every later write fails at once, and ReadLoop returns. A
    // stop that cut a message short loses the browser too: the rest of its stream would
    // no longer be whole messages.
    bool Write(std::string_view message);

    // Reads until the browser closes its end, it is lost, or Interrupt() is called,
    // handing each complete message to `onMessage` on the calling thread.
    void ReadLoop(const std::function<void(std::string&&)>& onMessage);

    // Makes ReadLoop return soon, from any thread.
    void Interrupt();

private:
    // Gives the browser up for writing; the caller holds writeMutex_.
    void LoseBrowser();

    const std::chrono::milliseconds writeBound_;
    std::mutex writeMutex_;
    UniqueFd toBrowser_;
    UniqueFd fromBrowser_;
    platform::PipePair wake_;
};

}  // namespace corvane::browser::detail
