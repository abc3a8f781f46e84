#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace corvane::downloader {

// Progress lines on standard output, at most two a second plus the last one:
// "  42.5%  1234567/2900000 bytes  3.21 MiB/s". Safe to call from several threads.
class ProgressPrinter {
public:
    explicit ProgressPrinter(std::FILE* out) : out_(out) {}

    // Bytes present before this run count toward the percentage, not toward the speed.
    void Begin(std::int64_t bytesAlreadyThere);
    void Report(std::int64_t total, std::int64_t done);
    // The closing line, printed whatever the interval.
    void Finish(std::int64_t total, std::int64_t done);

private:
    void Print(std::int64_t total, std::int64_t done, std::chrono::steady_clock::time_point now);

    std::FILE* out_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastPrinted_{};
    std::int64_t startBytes_ = 0;
};

}  // namespace corvane::downloader
