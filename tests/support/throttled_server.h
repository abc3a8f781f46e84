#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The loopback file server of the download benches: GET and HEAD of the files of one
// folder by name, byte ranges, keep-alive, and an optional cap on the rate of every
// connection. Each file's Last-Modified date is its modification time, and a range with an
// If-Range that is not that date gets the whole file, as web servers do. "small" answers a
// short text without touching the folder.
namespace corvane::test_support {

class ThrottledServer {
public:
    // `bytesPerSecond` caps every connection; 0 means no cap.
    ThrottledServer(std::filesystem::path folder, std::int64_t bytesPerSecond);
    ~ThrottledServer();
    ThrottledServer(const ThrottledServer&) = delete;
    ThrottledServer& operator=(const ThrottledServer&) = delete;

    bool Start();
    void SetRate(std::int64_t bytesPerSecond) { rate_ = bytesPerSecond; }
    std::int64_t Rate() const { return rate_; }
    // "http://127.0.0.1:<port>/<name>"
    std::string Url(std::string_view name) const;
    // Body bytes of files handed to the system for sending so far, over every connection.
    std::int64_t BodyBytesSent() const { return bodyBytesSent_; }

private:
    using Clock = std::chrono::steady_clock;

    void Accept();
    void Serve(int socket);
    bool Answer(int socket, const std::string& head, Clock::time_point& nextSend);
    bool SendBody(int socket, int file, std::int64_t offset, std::int64_t length,
                  Clock::time_point& nextSend);

    std::filesystem::path folder_;
    std::atomic<std::int64_t> rate_;
    std::atomic<std::int64_t> bodyBytesSent_{0};
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::set<int> open_;
    std::vector<std::thread> connections_;
};

}  // namespace corvane::test_support
