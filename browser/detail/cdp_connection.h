#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "browser/detail/pipe_transport.h"
#include "platform/unique_fd.h"

namespace corvane::browser::detail {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes the members of a command's "params" object.
using ParamsWriter = std::function<void(JsonWriter&)>;

// The answer to one command.
struct CdpReply {
    enum class Status { kOk, kError, kTimeout, kClosed };

    Status status = Status::kClosed;
    std::string error;             // the browser's message for kError
    rapidjson::Document document;  // the whole answer for kOk and kError

    bool Ok() const noexcept { return status == Status::kOk; }
    // The "result" object of a successful answer; a null value otherwise.
    const rapidjson::Value& Result() const;
};

// One event as it was read. Valid only during the call it is handed to.
struct CdpEvent {
    std::string_view method;
    std::string_view session;  // the flattened session it belongs to; empty for the browser
    const rapidjson::Value& params;
    const std::string& text;  // the message as the browser wrote it
};

// One DevTools protocol connection over the browser's pipes. A reader thread parses
// what arrives, hands each answer to its waiting caller and each event to the event
// sink. The sinks run on the reader thread: they must be short and never wait on a
// caller or on the browser (they are the kit's own bookkeeping, never user code).
class CdpConnection {
public:
    using EventSink = std::function<void(const CdpEvent&)>;
    using ClosedSink = std::function<void()>;
    using ReplySink = std::function<void(const CdpReply&)>;

    // `writeBound`: how long one command may wait for the browser to take it (see
    // PipeTransport::Write).
    CdpConnection(UniqueFd toBrowser, UniqueFd fromBrowser,
                  std::chrono::milliseconds writeBound = kDefaultWriteBound);
    ~CdpConnection();
    CdpConnection(const CdpConnection&) = delete;
    CdpConnection& operator=(const CdpConnection&) = delete;

    // Starts the reader. `onClosed` runs once, on the reader thread, after every
    // waiting call has been released.
    void Start(EventSink onEvent, ClosedSink onClosed);

    // Sends a command and waits for its answer, at most `timeout`. On a worker whose
    // stop was requested the wait ends with util::WorkerStopped. When the pipe closes
    // the call returns at once with kClosed, as it does when the browser takes nothing
    // for the write bound (the connection then closes).
    CdpReply Call(std::string_view method, const ParamsWriter& params, std::string_view session,
                  std::chrono::milliseconds timeout);

    // Sends a command without waiting. `onReply`, if given, gets the answer on the reader
    // thread (or kClosed when the pipe closes first). False when the write failed.
    bool Send(std::string_view method, const ParamsWriter& params, std::string_view session,
              ReplySink onReply = {});

    bool Closed() const noexcept { return closed_.load(std::memory_order_acquire); }

private:
    struct Pending {
        ReplySink sink;  // set for Send, empty for Call
        bool done = false;
        CdpReply reply;
    };

    std::int64_t Register(ReplySink sink);
    bool WriteCommand(std::int64_t id, std::string_view method, const ParamsWriter& params,
                      std::string_view session);
    void Dispatch(std::string&& text);
    void CloseAll();

    PipeTransport transport_;
    EventSink onEvent_;
    ClosedSink onClosed_;
    std::atomic<std::int64_t> nextId_{1};
    std::atomic<bool> closed_{false};

    std::mutex pendingMutex_;
    std::condition_variable replied_;
    std::map<std::int64_t, std::shared_ptr<Pending>> pending_;

    std::thread reader_;
};

}  // namespace corvane::browser::detail
