/*
 * Serves files over plain HTTP/1.1 with one thread for each connection. Start opens the listener
 * and runs Accept on its own thread, which hands every new socket to a thread running Serve. Serve
 * cuts the incoming bytes into request heads and passes each to Answer, which writes the response
 * header and lets SendBody stream the file. The pacing time nextSend belongs to Serve and is
 * passed down by reference, so one cap spans all responses of a connection. mutex_ guards the set
 * of open sockets, while the rate, the byte count and the stop flag are atomics shared by the
 * threads.
 */
#include "tests/support/throttled_server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/loopback_socket.h"

namespace corvane::test_support {

namespace {

constexpr std::int64_t kMiB = 1048576;
// The most idle time (or late wake-up) a capped connection may make up for later.
constexpr auto kCredit = std::chrono::milliseconds(20);

// Finds a header by name, ignoring case, and returns its value without leading spaces, or an empty
// string when it is absent. The search begins after the first line break, which skips the request
// line. Comparing the colon's position with the name's length first ensures that the line is long
// enough for strncasecmp and that "If-Range" is not taken for "Range".
std::string HeaderValue(std::string_view head, std::string_view name) {
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        const size_t end = head.find("\r\n", at);
        const std::string_view line = head.substr(at, end - at);
        const size_t colon = line.find(':');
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

std::string HttpDate(std::time_t time) {
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[64];
    const std::size_t length =
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return std::string(text, length);
}

}  // namespace

ThrottledServer::ThrottledServer(std::filesystem::path folder, std::int64_t bytesPerSecond)
    : folder_(std::move(folder)), rate_(bytesPerSecond) {}

// The order matters. Once the acceptor is joined no connection can be added, so connections_ can
// be walked without the lock. Shutting the sockets down wakes threads blocked in recv. The lock
// must be released before the joins, because each Serve takes it to remove its socket and would
// otherwise wait forever.
ThrottledServer::~ThrottledServer() {
    stopping_ = true;
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    {
        std::lock_guard lock(mutex_);
        for (int socket : open_) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    for (std::thread& connection : connections_) {
        connection.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

bool ThrottledServer::Start() {
    // port_ is 0 until this call, so Url gives a usable address only after Start has returned
    // true.
    listener_ = test_support::ListenOnLoopback(128, port_);
    if (listener_ < 0) {
        return false;
    }
    acceptor_ = std::thread([this] { Accept(); });
    return true;
}

std::string ThrottledServer::Url(std::string_view name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(name);
}

void ThrottledServer::Accept() {
    while (!stopping_) {
        // The wait ends after 50 ms even without a client, so the loop notices stopping_ soon and
        // the destructor's join does not hang.
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        // As production servers do: otherwise the first chunk after the small header
        // write waits for the client's delayed ACK, a stall at the start of every response.
        const int one = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The socket enters open_ before its thread exists, so the erase at the end of Serve
        // always finds it. Finished threads stay in connections_ until the destructor joins them.
        std::lock_guard lock(mutex_);
        open_.insert(socket);
        connections_.emplace_back([this, socket] { Serve(socket); });
    }
}

// Sends [offset, offset + length) of the file. With a cap, each chunk is paid for after
// it went out, and at most kCredit of idle time (or of late wake-ups) is made up later,
// so a connection never gets ahead of C × (its lifetime + kCredit) plus one chunk,
// across all the responses it carries.
bool ThrottledServer::SendBody(int socket, int file, std::int64_t offset, std::int64_t length,
                               Clock::time_point& nextSend) {
    // The rate is read once per body, so SetRate takes effect with the next response and not in
    // the middle of one.
    const std::int64_t rate = rate_;
    const std::int64_t chunk = rate > 0 ? 16 * 1024 : 4 * kMiB;
    std::int64_t sent = 0;
    off_t position = offset;
    while (sent < length) {
        if (rate > 0) {
            std::this_thread::sleep_until(nextSend);
        }
        // sendfile advances position itself and may send less than asked, so the loop counts what
        // really went out. A result of 0 means the file ended before the promised length; the
        // connection is then given up, since the client would wait for the rest.
        const ssize_t n = ::sendfile(socket, file, &position,
                                     static_cast<size_t>(std::min(chunk, length - sent)));
        if (n <= 0) {
            return false;
        }
        sent += n;
        bodyBytesSent_ += n;
        if (rate > 0) {
            // At 1 MiB/s a chunk of 16384 bytes costs 15.625 ms. After a long idle time the base
            // is now - 20 ms, so nextSend lies about 4.4 ms in the past and one more chunk leaves
            // at once; the chunk after that waits about 11 ms.
            nextSend = std::max(nextSend, Clock::now() - kCredit) +
                       std::chrono::nanoseconds(n * 1000000000LL / rate);
        }
    }
    return true;
}

void ThrottledServer::Serve(int socket) {
    Clock::time_point nextSend = Clock::now();
    std::string buffer;
    char chunk[8192];
    while (!stopping_) {
        size_t headEnd;
        // The buffer is searched before reading, because the previous recv may already have
        // brought the next request.
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0) {
                headEnd = std::string::npos;
                break;
            }
            buffer.append(chunk, static_cast<size_t>(n));
        }
        if (headEnd == std::string::npos) {
            break;
        }
        // The head keeps the line break of its last header but not the blank line. Both are erased
        // from the buffer, and whatever follows stays for the next round.
        const std::string head = buffer.substr(0, headEnd + 2);
        buffer.erase(0, headEnd + 4);
        if (!Answer(socket, head, nextSend)) {
            break;
        }
    }
    // Erasing and closing happen under one lock. Otherwise the destructor could shut down a
    // descriptor number that was already closed and reused for something else.
    std::lock_guard lock(mutex_);
    open_.erase(socket);
    ::close(socket);
}

bool ThrottledServer::Answer(int socket, const std::string& head, Clock::time_point& nextSend) {
    using test_support::SendAll;
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    const bool headOnly = requestLine.starts_with("HEAD ");
    const size_t pathStart = requestLine.find(" /") + 2;
    std::string name = requestLine.substr(pathStart, requestLine.find(' ', pathStart) - pathStart);
    name = name.substr(0, name.find('?'));
    if (name == "small") {
        const std::string body = "hello, world\n";
        return SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" +
                                   (headOnly ? "" : body));
    }
    const int file = ::open((folder_ / name).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // A name with a slash is refused even if the open succeeded, which is why the descriptor may
    // need closing here. The empty body has an explicit length, so the connection can carry
    // further requests.
    if (name.find('/') != std::string::npos || file < 0 || ::fstat(file, &info) != 0) {
        if (file >= 0) {
            ::close(file);
        }
        return SendAll(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
    const std::int64_t size = info.st_size;
    std::int64_t first = 0;
    std::int64_t last = size - 1;
    std::string status = "200 OK";
    std::string extra;
    const std::string lastModified = HttpDate(info.st_mtime);
    const std::string range = HeaderValue(head, "Range");
    const std::string ifRange = HeaderValue(head, "If-Range");
    // If-Range is compared as text with the date sent in Last-Modified, so a client must return it
    // unchanged. For a file of 1000 bytes, "bytes=200-" gives 200 to 999, and "bytes=200-5000" is
    // cut to the same range.
    if (range.starts_with("bytes=") && (ifRange.empty() || ifRange == lastModified)) {
        first = static_cast<std::int64_t>(std::strtoll(range.c_str() + 6, nullptr, 10));
        const size_t dash = range.find('-');
        if (dash + 1 < range.size()) {
            last =
                std::min<std::int64_t>(last, std::strtoll(range.c_str() + dash + 1, nullptr, 10));
        }
        status = "206 Partial Content";
        extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(size) + "\r\n";
    }
    // Both ends are inclusive, hence the + 1. An empty file has last = -1 and so a length of 0.
    const std::int64_t length = last - first + 1;
    bool ok = SendAll(socket, "HTTP/1.1 " + status + "\r\nAccept-Ranges: bytes\r\n" + extra +
                                  "Last-Modified: " + lastModified + "\r\n" +
                                  "Content-Type: application/octet-stream\r\nContent-Length: " +
                                  std::to_string(length) + "\r\n\r\n");
    if (ok && !headOnly) {
        ok = SendBody(socket, file, first, length, nextSend);
    }
    ::close(file);
    return ok;
}

}  // namespace corvane::test_support
