#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

// The soak's media host: every video's bytes made up from its id (so the harness knows what a
// saved file must hold without keeping it), GET and HEAD with byte ranges and keep-alive, a
// cap on every connection's rate, and the faults a real host has: connections closed in the
// middle of a body and bodies that stop flowing for a while. It counts the body bytes it sent
// for each video, which is what a resume after a crash is judged by.
namespace corvane::soak {

// The bytes at [offset, offset + length) of the video `id`.
void MediaBytes(std::string_view id, std::int64_t offset, char* out, std::int64_t length);
// 64-bit FNV-1a, the checksum the harness compares saved files with.
std::uint64_t Fnv1a(std::uint64_t state, const char* bytes, std::size_t length);
inline constexpr std::uint64_t kFnvStart = 1469598103934665603ULL;

struct MediaCounts {
    std::int64_t bodyBytes = 0;  // sent, all requests together
    int requests = 0;            // with a body
    int openBodies = 0;          // bodies being sent right now
};

class MediaHost {
public:
    using Clock = std::chrono::steady_clock;

    MediaHost(std::int64_t videoBytes, std::int64_t bytesPerSecond);
    ~MediaHost();
    MediaHost(const MediaHost&) = delete;
    MediaHost& operator=(const MediaHost&) = delete;

    bool Start();
    // "http://127.0.0.1:<port>": any path whose last segment is a video id serves that video.
    std::string BaseUrl() const;
    std::int64_t VideoBytes() const { return videoBytes_; }
    std::int64_t Rate() const { return rate_; }
    std::uint64_t ExpectedHash(std::string_view id) const;

    // Closes every connection that is sending a body now.
    int DropBodies();
    // No body byte goes out until `until`.
    void StallUntil(Clock::time_point until);

    std::map<std::string, MediaCounts> Counts() const;

private:
    void Accept();
    void Serve(int socket);
    bool Answer(int socket, const std::string& head, Clock::time_point& nextSend);
    bool SendBody(int socket, const std::string& id, std::int64_t offset, std::int64_t length,
                  Clock::time_point& nextSend);

    const std::int64_t videoBytes_;
    const std::int64_t rate_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable allEnded_;
    int connections_ = 0;
    std::set<int> open_;
    std::set<int> sendingBody_;
    std::map<std::string, MediaCounts> counts_;
    Clock::time_point stallUntil_{};
};

}  // namespace corvane::soak
