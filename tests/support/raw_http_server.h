#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane::test_support {

// One request exactly as its bytes arrived.
struct RawRequest {
    std::string head;  // request line and header lines, each with its CR LF, and the blank line
    std::string body;  // Content-Length bytes after the head (none without that header)

    std::string RequestLine() const;
    // The header lines after the request line, in order, without their CR LF.
    std::vector<std::string> HeaderLines() const;
    // Header lines whose name (before the first ':') equals `name`, ignoring case.
    std::vector<std::string> HeaderLinesNamed(std::string_view name) const;
};

// A tiny HTTP/1.1 server on 127.0.0.1 that records each request's raw bytes and answers
// with whatever the responder returns, so tests can assert on exact header lines and their
// order. One thread per connection; a connection serves requests until the client closes
// it, or until an answer carries "Connection: close", after which the server closes it.
class RawHttpServer {
public:
    // Runs on the connection's thread and returns the bytes to send back.
    using Responder = std::function<std::string(const RawRequest&)>;

    explicit RawHttpServer(Responder responder);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    bool Start();
    int Port() const { return port_; }
    std::string BaseUrl() const;  // "http://127.0.0.1:<port>"
    std::vector<RawRequest> Requests() const;

    // For a responder that keeps its client waiting: sleeps for `duration` and returns
    // false, or returns true at once when the server is shutting down.
    bool WaitOrShutdown(std::chrono::milliseconds duration);

    // "HTTP/1.1 <status> <reason>", the extra lines (each ending with CR LF), a
    // Content-Length and the body.
    static std::string Response(int status, std::string_view reason, std::string_view body,
                                std::string_view extraHeaderLines = {});

private:
    void AcceptLoop();
    void Serve(int connection);

    Responder responder_;
    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable shutdown_;
    std::vector<std::thread> connections_;
    std::set<int> openSockets_;
    std::vector<RawRequest> requests_;
};

// A loopback port that nothing listens on: bound, read and released again.
int ClosedLoopbackPort();

}  // namespace corvane::test_support
