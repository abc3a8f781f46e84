/*
 * A small HTTP server that hands each request, byte for byte, to a responder and sends back
 * whatever it returns. One thread accepts connections and starts a thread for each, which reads
 * requests in turn, records them and answers. The mutex guards the recorded requests and the set
 * of open sockets. Shutdown relies on an order: set the flag, wake the blocked threads, join the
 * acceptor, then join the connection threads.
 */
#include "tests/support/raw_http_server.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_socket.h"

namespace corvane::test_support {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // std::tolower is undefined for negative values, which a plain char can hold, hence the casts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Finds the first header line named `name` (any case) in a request or response head and
// stores its trimmed value.
bool FindHeader(std::string_view head, std::string_view name, std::string& value) {
    // Starting at the first line break skips the request or status line.
    size_t lineStart = head.find("\r\n");
    while (lineStart != std::string_view::npos) {
        lineStart += 2;
        const size_t lineEnd = head.find("\r\n", lineStart);
        // An empty line ends the head. A line without its closing break is not examined, so
        // callers must pass the head with the last break included.
        if (lineEnd == std::string_view::npos || lineEnd == lineStart) {
            return false;
        }
        const std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            EqualsIgnoreCase(Trim(line.substr(0, colon)), name)) {
            value = std::string(Trim(line.substr(colon + 1)));
            return true;
        }
        // The break that ends this line is also the one that precedes the next.
        lineStart = lineEnd;
    }
    return false;
}

}  // namespace

// Without a line break, find gives npos and the whole head is returned.
std::string RawRequest::RequestLine() const {
    return head.substr(0, head.find("\r\n"));
}

// Keeps order, spelling and repeated headers just as the client sent them, so tests can check the
// exact bytes.
std::vector<std::string> RawRequest::HeaderLines() const {
    std::vector<std::string> lines;
    size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) {
            break;
        }
        lines.push_back(head.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::vector<std::string> RawRequest::HeaderLinesNamed(std::string_view name) const {
    std::vector<std::string> named;
    // The temporary list lives until the loop ends, so its lines can be moved out.
    for (std::string& line : HeaderLines()) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos &&
            EqualsIgnoreCase(std::string_view(line).substr(0, colon), name)) {
            named.push_back(std::move(line));
        }
    }
    return named;
}

RawHttpServer::RawHttpServer(Responder responder) : responder_(std::move(responder)) {}

RawHttpServer::~RawHttpServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a connection accepted right now is either in openSockets_ already
        // and shut down below, or AcceptLoop sees the flag and closes it.
        stopping_ = true;
        // Wakes every connection thread blocked in a read.
        for (int socket : openSockets_) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    // Ends any WaitOrShutdown in a responder, which would otherwise hold up the joins for its full
    // duration.
    shutdown_.notify_all();
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    // The acceptor has ended, so nobody adds to the list any more.
    for (std::thread& connection : connections_) {
        // Joined without the lock, because Serve takes it for its last step and would otherwise
        // wait forever.
        connection.join();
    }
    // Closed last, since the acceptor polls this descriptor until it is joined.
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

// The socket already listens when this returns, so clients can connect at once and queue until the
// acceptor takes them.
bool RawHttpServer::Start() {
    listener_ = ListenOnLoopback(64, port_);
    if (listener_ < 0) {
        return false;
    }
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

std::string RawHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Returns a copy, which stays unchanged while further requests are recorded.
std::vector<RawRequest> RawHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Returns true if the server is stopping and false if the full time passed. The predicate covers
// spurious wakeups and a shutdown that began before the call.
bool RawHttpServer::WaitOrShutdown(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return shutdown_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

std::string RawHttpServer::Response(int status, std::string_view reason, std::string_view body,
                                    std::string_view extraHeaderLines) {
    std::string response =
        "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    // Inserted as given, so each extra line must bring its own line break. The length is added
    // here: a body of "abc" gets Content-Length: 3.
    response += extraHeaderLines;
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    response += body;
    return response;
}

void RawHttpServer::AcceptLoop() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // Short polls so that a shutdown is noticed promptly.
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(connection);
            break;
        }
        openSockets_.insert(connection);
        // The lock is still held, so the new thread cannot remove its socket before both lists are
        // up to date.
        connections_.emplace_back([this, connection] { Serve(connection); });
    }
}

// Answers the requests of one connection in order. Bytes read beyond the current request stay in
// the buffer and are taken as the start of the next one, so pipelined requests work.
void RawHttpServer::Serve(int connection) {
    std::string buffer;
    char chunk[65536];
    bool open = true;
    while (open && !stopping_) {
        size_t headEnd = buffer.find("\r\n\r\n");
        while (headEnd == std::string::npos) {
            const ssize_t received = ::recv(connection, chunk, sizeof chunk, 0);
            // Zero means the peer closed or the destructor shut the socket down; an incomplete
            // request is dropped unrecorded.
            if (received <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, static_cast<size_t>(received));
            headEnd = buffer.find("\r\n\r\n");
        }
        if (!open) {
            break;
        }
        RawRequest request;
        request.head = buffer.substr(0, headEnd + 4);
        buffer.erase(0, headEnd + 4);
        std::string lengthText;
        // A missing or non-numeric length counts as 0, so no body is waited for.
        const size_t bodyLength =
            FindHeader(request.head, "Content-Length", lengthText)
                ? static_cast<size_t>(std::strtoull(lengthText.c_str(), nullptr, 10))
                : 0;
        while (buffer.size() < bodyLength) {
            const ssize_t received = ::recv(connection, chunk, sizeof chunk, 0);
            if (received <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, static_cast<size_t>(received));
        }
        if (!open) {
            break;
        }
        request.body = buffer.substr(0, bodyLength);
        buffer.erase(0, bodyLength);
        {
            // Recorded before the responder runs, so tests see a request whose answer is still
            // held back. The lock is released first because a responder may call WaitOrShutdown,
            // which takes it too.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const std::string answer = responder_(request);
        const size_t answerHeadEnd = answer.find("\r\n\r\n");
        // An answer without a complete head is sent as it is, and then the connection closes.
        bool closeAfter = answerHeadEnd == std::string::npos;
        if (!closeAfter) {
            // The + 2 keeps the last header's line break, without which FindHeader would miss that
            // header.
            const std::string_view answerHead =
                std::string_view(answer).substr(0, answerHeadEnd + 2);
            std::string value;
            // Without a length the body ends where the connection does.
            closeAfter =
                (FindHeader(answerHead, "Connection", value) && EqualsIgnoreCase(value, "close")) ||
                (!FindHeader(answerHead, "Content-Length", value) &&
                 !FindHeader(answerHead, "Transfer-Encoding", value));
        }
        if (!SendAll(connection, answer) || closeAfter) {
            break;
        }
    }
    // Removal and close happen under one lock, so the destructor cannot shut down a descriptor
    // number that has since been reused.
    std::lock_guard lock(mutex_);
    openSockets_.erase(connection);
    ::close(connection);
}

// Binds to port 0 to learn a number the system considers free, then releases it. Gives -1 if any
// step fails.
int ClosedLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    // Bound but never listened on: connects to it are refused until someone else takes it.
    ::close(probe);
    return port;
}

}  // namespace corvane::test_support
