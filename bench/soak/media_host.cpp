/*
 * Serves generated video bodies over HTTP on loopback, with one accepting thread and a detached
 * thread for each connection. Start runs Accept, which registers a socket and hands it to Serve;
 * Serve cuts request heads out of its buffer, Answer works out status and range, and SendBody
 * generates and paces the bytes. One mutex guards the socket sets, the counters and the stall
 * time, so another thread can cause faults while bodies flow. On destruction the accepting thread
 * is joined first, then the connections are shut down and waited for.
 */
#include "bench/soak/media_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_socket.h"

namespace corvane::soak {

namespace {

constexpr std::int64_t kChunk = 16 * 1024;
// The most idle time a capped connection may make up for later.
constexpr auto kCredit = std::chrono::milliseconds(20);

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The search starts at the first CRLF, so the request line is never taken for a header. Names
// match in either case, and an absent header gives an empty string.
std::string HeaderValue(std::string_view head, std::string_view name) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        const std::size_t end = head.find("\r\n", at);
        const std::string_view line = head.substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            return std::string(value);
        }
    }
    return {};
}

}  // namespace

// A byte depends only on the id and its position, so a range holds the same bytes as that part of
// the whole file. Offset 10 falls in word 10 / 8 = 1 at byte 10 % 8 = 2, a shift of 16 bits. The
// offset must not be negative.
void MediaBytes(std::string_view id, std::int64_t offset, char* out, std::int64_t length) {
    const std::uint64_t key = Fnv1a(kFnvStart, id.data(), id.size());
    std::int64_t wordIndex = -1;
    std::uint64_t word = 0;
    for (std::int64_t i = 0; i < length; ++i) {
        const std::int64_t position = offset + i;
        if (position / 8 != wordIndex) {
            wordIndex = position / 8;
            word = Mix(key ^ static_cast<std::uint64_t>(wordIndex));
        }
        out[i] = static_cast<char>(word >> (8 * (position % 8)));
    }
}

// Passing the returned state to the next call hashes a file in pieces, in order, with the same
// result as in one call.
std::uint64_t Fnv1a(std::uint64_t state, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        state ^= static_cast<unsigned char>(bytes[i]);
        state *= 1099511628211ULL;
    }
    return state;
}

MediaHost::MediaHost(std::int64_t videoBytes, std::int64_t bytesPerSecond)
    : videoBytes_(videoBytes), rate_(bytesPerSecond) {}

MediaHost::~MediaHost() {
    stopping_ = true;
    if (acceptor_.joinable()) {
        // After this join no connection can be added, so the shutdown below reaches each one still
        // open.
        acceptor_.join();
    }
    std::unique_lock lock(mutex_);
    for (const int socket : open_) {
        ::shutdown(socket, SHUT_RDWR);
    }
    // The detached threads use this object's members, so it must outlive the last of them. The
    // wait releases the mutex, which they need in order to leave.
    allEnded_.wait(lock, [this] { return connections_ == 0; });
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

bool MediaHost::Start() {
    listener_ = test_support::ListenOnLoopback(128, port_);
    if (listener_ < 0) {
        return false;
    }
    acceptor_ = std::thread([this] { Accept(); });
    return true;
}

std::string MediaHost::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::uint64_t MediaHost::ExpectedHash(std::string_view id) const {
    std::vector<char> chunk(static_cast<std::size_t>(kChunk));
    std::uint64_t hash = kFnvStart;
    for (std::int64_t at = 0; at < videoBytes_; at += kChunk) {
        const std::int64_t n = std::min(kChunk, videoBytes_ - at);
        MediaBytes(id, at, chunk.data(), n);
        hash = Fnv1a(hash, chunk.data(), static_cast<std::size_t>(n));
    }
    return hash;
}

// Only shuts the sockets down: the send in SendBody then fails and Serve closes the connection.
// Connections between two requests are left alone.
int MediaHost::DropBodies() {
    std::lock_guard lock(mutex_);
    for (const int socket : sendingBody_) {
        ::shutdown(socket, SHUT_RDWR);
    }
    return static_cast<int>(sendingBody_.size());
}

void MediaHost::StallUntil(Clock::time_point until) {
    std::lock_guard lock(mutex_);
    stallUntil_ = until;
}

std::map<std::string, MediaCounts> MediaHost::Counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void MediaHost::Accept() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        const int one = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        // Registered before its thread starts, so the destructor also waits for a connection that
        // has just arrived.
        open_.insert(socket);
        ++connections_;
        // A soak opens thousands of connections: each thread ends on its own and says so.
        std::thread([this, socket] { Serve(socket); }).detach();
    }
}

// True only if the whole length went out; after a shorter body the promised Content-Length is not
// met and the caller has to close. nextSend belongs to the connection, so successive requests on
// one socket share one cap.
bool MediaHost::SendBody(int socket, const std::string& id, std::int64_t offset,
                         std::int64_t length, Clock::time_point& nextSend) {
    {
        std::lock_guard lock(mutex_);
        sendingBody_.insert(socket);
        ++counts_[id].requests;
        ++counts_[id].openBodies;
    }
    std::vector<char> chunk(static_cast<std::size_t>(kChunk));
    std::int64_t sent = 0;
    bool ok = true;
    while (ok && sent < length && !stopping_) {
        Clock::time_point stall;
        {
            std::lock_guard lock(mutex_);
            stall = stallUntil_;
        }
        if (Clock::now() < stall) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // A stall earns no credit: sending resumes at the capped rate, without a burst.
            nextSend = Clock::now();
            continue;
        }
        if (rate_ > 0) {
            std::this_thread::sleep_until(nextSend);
        }
        const std::int64_t n = std::min(kChunk, length - sent);
        MediaBytes(id, offset + sent, chunk.data(), n);
        const ssize_t written =
            ::send(socket, chunk.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL);
        if (written <= 0) {
            ok = false;
            break;
        }
        sent += written;
        {
            std::lock_guard lock(mutex_);
            counts_[id].bodyBytes += written;
        }
        if (rate_ > 0) {
            // The next chunk is due once this one has used its time: 16,384 bytes at 1,000,000 a
            // second take 16.384 ms. A connection that fell behind is set at most 20 ms into the
            // past, which bounds the burst after a pause.
            nextSend = std::max(nextSend, Clock::now() - kCredit) +
                       std::chrono::nanoseconds(written * 1000000000LL / rate_);
        }
    }
    std::lock_guard lock(mutex_);
    sendingBody_.erase(socket);
    --counts_[id].openBodies;
    return ok && sent == length;
}

void MediaHost::Serve(int socket) {
    Clock::time_point nextSend = Clock::now();
    std::string buffer;
    char chunk[8192];
    while (!stopping_) {
        std::size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (headEnd == std::string::npos) {
            break;
        }
        const std::string head = buffer.substr(0, headEnd + 2);
        // Bytes read beyond the blank line stay in the buffer as the start of the next request.
        buffer.erase(0, headEnd + 4);
        if (!Answer(socket, head, nextSend)) {
            break;
        }
    }
    std::lock_guard lock(mutex_);
    // Leaves the set before the close and under the same lock, so the destructor cannot shut down
    // a descriptor number that has been given out again.
    open_.erase(socket);
    ::close(socket);
    --connections_;
    allEnded_.notify_all();
}

// Returns whether the connection can take another request: a 404 or 416 that was sent keeps it
// open, a failed send ends it.
bool MediaHost::Answer(int socket, const std::string& head, Clock::time_point& nextSend) {
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    const bool headOnly = requestLine.starts_with("HEAD ");
    const std::size_t pathStart = requestLine.find(' ') + 1;
    std::string path = requestLine.substr(pathStart, requestLine.find(' ', pathStart) - pathStart);
    path = path.substr(0, path.find('?'));
    const std::string id = path.substr(path.rfind('/') + 1);
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        return test_support::SendAll(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
    std::int64_t first = 0;
    std::int64_t last = videoBytes_ - 1;
    std::string status = "200 OK";
    std::string extra;
    const std::string range = HeaderValue(head, "Range");
    // With 1,000 bytes, "bytes=100-199" gives 100 to 199, while "bytes=100-" and "bytes=100-5000"
    // both end at 999. "bytes=1000-", the resume of a complete file, puts first above last and
    // gets the 416.
    if (range.starts_with("bytes=")) {
        first = std::strtoll(range.c_str() + 6, nullptr, 10);
        const std::size_t dash = range.find('-');
        if (dash + 1 < range.size()) {
            last =
                std::min<std::int64_t>(last, std::strtoll(range.c_str() + dash + 1, nullptr, 10));
        }
        if (first > last) {
            return test_support::SendAll(
                socket, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                            std::to_string(videoBytes_) + "\r\nContent-Length: 0\r\n\r\n");
        }
        status = "206 Partial Content";
        extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(videoBytes_) + "\r\n";
    }
    const std::int64_t length = last - first + 1;
    // The same validator on every answer: the file never changes, a resume may keep its bytes.
    const bool ok = test_support::SendAll(
        socket, "HTTP/1.1 " + status + "\r\nAccept-Ranges: bytes\r\n" + extra + "ETag: \"" + id +
                    "\"\r\nLast-Modified: Mon, 14 Dec 2026 00:00:00 GMT\r\n"
                    "Content-Type: video/mp4\r\nContent-Length: " +
                    std::to_string(length) + "\r\n\r\n");
    if (!ok || headOnly) {
        return ok;
    }
    return SendBody(socket, id, first, length, nextSend);
}

}  // namespace corvane::soak
