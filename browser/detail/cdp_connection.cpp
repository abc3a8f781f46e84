/*
 * Carries DevTools commands and answers over a pair of pipes, matching them by id. Call and Send
 * write on the caller's thread, while one reader thread passes each incoming message to Dispatch.
 * The two sides meet in pending_, guarded by pendingMutex_: an entry without a sink belongs to a
 * thread waiting in Call, and one with a sink is a callback. Messages without an id go to the
 * event sink. Start must run before answers can arrive, and CloseAll releases whatever is still
 * pending when the pipe ends.
 */
#include "browser/detail/cdp_connection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "browser/detail/json_repair.h"
#include "util/stop_state.h"

namespace corvane::browser::detail {

namespace {

// A caller's wait is cut into slices so that a stop request of its worker is seen soon.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// Static, so that a reference to it stays valid after the call.
const rapidjson::Value& NullValue() {
    static const rapidjson::Value null;
    return null;
}

// The view points into the JSON value and must not outlive its document. A missing member or one
// that is not a string gives an empty view.
std::string_view StringMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) {
        return {};
    }
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) {
        return {};
    }
    return {it->value.GetString(), it->value.GetStringLength()};
}

}  // namespace

// The reference points into this reply's document, so keep the reply while using it.
const rapidjson::Value& CdpReply::Result() const {
    if (status != Status::kOk || !document.IsObject()) {
        return NullValue();
    }
    const auto it = document.FindMember("result");
    return it == document.MemberEnd() ? NullValue() : it->value;
}

CdpConnection::CdpConnection(UniqueFd toBrowser, UniqueFd fromBrowser,
                             std::chrono::milliseconds writeBound)
    : transport_(std::move(toBrowser), std::move(fromBrowser), writeBound) {}

CdpConnection::~CdpConnection() {
    // Interrupting first lets the read loop end, so that the join can return. Sinks run on the
    // reader thread, so none of them may destroy the connection: the thread would join itself.
    transport_.Interrupt();
    if (reader_.joinable()) {
        reader_.join();
    }
    // Covers a connection that was never started. After a reader's own CloseAll it finds no sinks
    // left to call.
    CloseAll();
}

void CdpConnection::Start(EventSink onEvent, ClosedSink onClosed) {
    // Both sinks are set before the thread exists, so the reader uses them without a lock.
    onEvent_ = std::move(onEvent);
    onClosed_ = std::move(onClosed);
    reader_ = std::thread([this] {
        transport_.ReadLoop([this](std::string&& text) { Dispatch(std::move(text)); });
        // Pending calls are released before the owner hears of the close.
        CloseAll();
        if (onClosed_) {
            onClosed_();
        }
    });
}

// Must come before the write, since the answer can arrive before the write returns.
std::int64_t CdpConnection::Register(ReplySink sink) {
    const auto id = nextId_.fetch_add(1, std::memory_order_relaxed);
    auto pending = std::make_shared<Pending>();
    pending->sink = std::move(sink);
    std::lock_guard lock(pendingMutex_);
    pending_.emplace(id, std::move(pending));
    return id;
}

bool CdpConnection::WriteCommand(std::int64_t id, std::string_view method,
                                 const ParamsWriter& params, std::string_view session) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("id");
    writer.Int64(id);
    writer.Key("method");
    writer.String(method.data(), static_cast<rapidjson::SizeType>(method.size()));
    writer.Key("params");
    writer.StartObject();
    if (params) {
        // The writer adds only keys and values, as the object is already open. Without one, params
        // is still sent as an empty object.
        params(writer);
    }
    writer.EndObject();
    if (!session.empty()) {
        writer.Key("sessionId");
        writer.String(session.data(), static_cast<rapidjson::SizeType>(session.size()));
    }
    writer.EndObject();
    return transport_.Write(std::string_view(buffer.GetString(), buffer.GetSize()));
}

CdpReply CdpConnection::Call(std::string_view method, const ParamsWriter& params,
                             std::string_view session, std::chrono::milliseconds timeout) {
    CdpReply reply;
    if (Closed()) {
        return reply;
    }
    util::ThrowIfStopRequested();
    const auto id = Register({});
    // Whatever ends the wait (answer, time-out, stop, closed pipe) forgets the slot.
    struct Forget {
        CdpConnection& self;
        std::int64_t id;
        ~Forget() {
            std::lock_guard lock(self.pendingMutex_);
            self.pending_.erase(id);
        }
    } forget{*this, id};

    // The pipe may have closed between the first look and the registration; after it,
    // CloseAll releases this slot too.
    if (Closed()) {
        return reply;
    }
    if (!WriteCommand(id, method, params, session)) {
        // A write that a stop request cut short ends the call as the wait would have.
        util::ThrowIfStopRequested();
        return reply;
    }
    // The time-out starts after the write, so time spent writing does not count against it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Declared after forget, so it is released first on return. In the other order, Forget would
    // lock a mutex this thread already holds.
    std::unique_lock lock(pendingMutex_);
    for (;;) {
        // Looked up again on each pass, because the wait releases the mutex and the map can change
        // meanwhile.
        const auto it = pending_.find(id);
        if (it == pending_.end()) {
            return reply;
        }
        // Tested before the deadline, so an answer that came during the last slice still counts.
        if (it->second->done) {
            return std::move(it->second->reply);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            reply.status = CdpReply::Status::kTimeout;
            return reply;
        }
        // A time-out of 120 ms is waited as slices of about 50, 50 and 20 ms unless a notification
        // comes sooner.
        replied_.wait_for(
            lock, std::min<std::chrono::steady_clock::duration>(kWaitSlice, deadline - now));
        if (util::ThreadStopRequested()) {
            lock.unlock();
            util::ThrowIfStopRequested();
        }
    }
}

bool CdpConnection::Send(std::string_view method, const ParamsWriter& params,
                         std::string_view session, ReplySink onReply) {
    if (Closed()) {
        return false;
    }
    if (!onReply) {
        // Nobody waits for the answer: the reader drops it as an unknown id.
        return WriteCommand(nextId_.fetch_add(1, std::memory_order_relaxed), method, params,
                            session);
    }
    const auto id = Register(std::move(onReply));
    if (!WriteCommand(id, method, params, session)) {
        std::lock_guard lock(pendingMutex_);
        // The caller learns of the failure from the return value, so the sink is dropped and a
        // later CloseAll does not call it too.
        pending_.erase(id);
        return false;
    }
    return true;
}

void CdpConnection::Dispatch(std::string&& text) {
    rapidjson::Document document;
    // Iterative parsing: no message, however deeply nested, can exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    // Half a surrogate pair, such as D83D with no low half, makes rapidjson reject the whole
    // message. The text is then changed in place and parsed once more.
    if (document.HasParseError() &&
        document.GetParseError() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid &&
        ReplaceLoneSurrogateEscapes(text)) {
        document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    }
    if (document.HasParseError() || !document.IsObject()) {
        return;
    }
    const auto idMember = document.FindMember("id");
    if (idMember == document.MemberEnd()) {
        const auto params = document.FindMember("params");
        // The event refers to the local document and text, so a sink must copy what it wants to
        // keep.
        const CdpEvent event{StringMember(document, "method"), StringMember(document, "sessionId"),
                             params == document.MemberEnd() ? NullValue() : params->value, text};
        if (onEvent_ && !event.method.empty()) {
            onEvent_(event);
        }
        return;
    }
    if (!idMember->value.IsInt64()) {
        return;
    }
    const auto id = idMember->value.GetInt64();
    CdpReply reply;
    const auto error = document.FindMember("error");
    if (error != document.MemberEnd()) {
        reply.status = CdpReply::Status::kError;
        reply.error = std::string(StringMember(error->value, "message"));
    } else {
        reply.status = CdpReply::Status::kOk;
    }
    // Moved only after the id and the error have been read, since those iterators point into the
    // document.
    reply.document = std::move(document);

    ReplySink sink;
    {
        std::lock_guard lock(pendingMutex_);
        const auto it = pending_.find(id);
        if (it == pending_.end()) {
            return;
        }
        if (it->second->sink) {
            sink = std::move(it->second->sink);
            pending_.erase(it);
        } else {
            // The entry stays in the map for the waiting Call to collect and erase.
            it->second->reply = std::move(reply);
            it->second->done = true;
        }
    }
    if (sink) {
        // Called without the mutex, so a sink may use Send, which can lock it. A sink that waited
        // in Call would block the reader that has to deliver its answer.
        sink(reply);
    } else {
        replied_.notify_all();
    }
}

void CdpConnection::CloseAll() {
    // Set before the sweep, so a Call that registers too late to be swept sees it on its second
    // look.
    closed_.store(true, std::memory_order_release);
    std::vector<ReplySink> sinks;
    {
        std::lock_guard lock(pendingMutex_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second->sink) {
                // Sinks are collected under the lock and called after it, for the same reason as
                // in Dispatch.
                sinks.push_back(std::move(it->second->sink));
                it = pending_.erase(it);
            } else {
                it->second->done = true;  // status stays kClosed
                ++it;
            }
        }
    }
    replied_.notify_all();
    const CdpReply closed;
    for (const auto& sink : sinks) {
        sink(closed);
    }
}

}  // namespace corvane::browser::detail
