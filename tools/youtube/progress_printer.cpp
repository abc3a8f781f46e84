/*
 * Prints download progress with the average speed since Begin. Report drops calls that come too
 * soon after the last line, while Finish prints regardless; both hand the writing to Print under
 * one mutex, which also guards the start time and byte count that Begin sets.
 */
#include "tools/youtube/progress_printer.h"

#include <algorithm>

namespace corvane::downloader {

namespace {
constexpr auto kInterval = std::chrono::milliseconds(500);
constexpr double kMiB = 1048576.0;
}  // namespace

void ProgressPrinter::Begin(std::int64_t bytesAlreadyThere) {
    std::lock_guard lock(mutex_);
    start_ = std::chrono::steady_clock::now();
    // Back to the clock's epoch, so that the next Report need not wait out an interval begun
    // earlier.
    lastPrinted_ = {};
    startBytes_ = bytesAlreadyThere;
}

void ProgressPrinter::Report(std::int64_t total, std::int64_t done) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPrinted_ >= kInterval) {
        Print(total, done, now);
    }
}

void ProgressPrinter::Finish(std::int64_t total, std::int64_t done) {
    std::lock_guard lock(mutex_);
    Print(total, done, std::chrono::steady_clock::now());
}

// Callers must already hold mutex_; locking it again here would be undefined behaviour.
void ProgressPrinter::Print(std::int64_t total, std::int64_t done,
                            std::chrono::steady_clock::time_point now) {
    lastPrinted_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // A server that ignored a resume starts the count anew, below the bytes there before.
    const std::int64_t fetched = std::max<std::int64_t>(0, done - startBytes_);
    // With 1 MiB there at the start and 3 MiB done after 2 seconds, this is 1.00 MiB/s.
    const double speed = seconds > 0 ? static_cast<double>(fetched) / kMiB / seconds : 0.0;
    // Without a positive total there is no percentage to divide out.
    if (total > 0) {
        std::fprintf(out_, "%6.1f%%  %lld/%lld bytes  %.2f MiB/s\n",
                     100.0 * static_cast<double>(done) / static_cast<double>(total),
                     static_cast<long long>(done), static_cast<long long>(total), speed);
    } else {
        std::fprintf(out_, "%lld bytes  %.2f MiB/s\n", static_cast<long long>(done), speed);
    }
    std::fflush(out_);
}

}  // namespace corvane::downloader
