#include "tools/youtube/file_download.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "net/file_fetch.h"
#include "net/multipart_downloader.h"

namespace corvane::downloader {

namespace {

std::filesystem::path WithSuffix(const std::filesystem::path& file, const char* suffix) {
    std::filesystem::path result = file;
    result += suffix;
    return result;
}

std::int64_t SizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

std::string Finish(const std::filesystem::path& partial, const std::filesystem::path& output) {
    std::error_code error;
    std::filesystem::rename(partial, output, error);
    return error ? "cannot rename " + partial.string() + " to " + output.string() + ": " +
                       error.message()
                 : std::string();
}

// One job of the ranged downloader into `target`; true when every byte of `size` arrived.
bool FetchInRanges(const CommandLine& line, const std::filesystem::path& target, std::int64_t size,
                   ProgressPrinter& progress) {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> finalState;
    progress.Begin(0);
    const int job = net::MultipartDownloader().StartDownload(
        line.address, target, line.connections,
        [&](int, int state, std::int64_t total, std::int64_t done) {
            if (state == 1) {
                progress.Report(total, done);
                return;
            }
            std::lock_guard lock(mutex);
            finalState = state;
            ended.notify_all();
        });
    if (job < 0) {
        return false;
    }
    {
        // The final call comes once the job has closed the file, so it can be renamed then.
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return finalState.has_value(); });
    }
    const bool complete = *finalState == 0 && SizeOf(target) == size;
    if (complete) {
        progress.Finish(size, size);
    }
    return complete;
}

}  // namespace

std::string DownloadFile(const CommandLine& line, ProgressPrinter& progress) {
    const std::filesystem::path part = WithSuffix(line.output, ".part");
    const std::filesystem::path ranges = WithSuffix(line.output, ".ranges.part");
    std::error_code error;
    // A ranged download that was cut off has holes nobody recorded: it cannot be resumed.
    std::filesystem::remove(ranges, error);

    const std::int64_t already = SizeOf(part);
    if (already <= 0) {
        const net::RemoteFileInfo info = net::ProbeRemoteFile(line.address);
        if (!info.failure.empty()) {
            return info.failure;
        }
        // Parallel ranges pay off from the second block on.
        if (info.acceptsRanges && info.size > net::MultipartDownloader::kBlockSize &&
            line.connections > 1) {
            if (FetchInRanges(line, ranges, info.size, progress)) {
                return Finish(ranges, line.output);
            }
            // Some servers answer a probe's range but not the others: one stream will do.
            std::filesystem::remove(ranges, error);
        }
    }
    progress.Begin(std::max<std::int64_t>(already, 0));
    const net::FetchOutcome outcome = net::FetchToFile(
        line.address, part,
        [&progress](std::int64_t total, std::int64_t done) { progress.Report(total, done); });
    if (!outcome.complete) {
        return outcome.failure;
    }
    progress.Finish(outcome.size, outcome.size);
    return Finish(part, line.output);
}

}  // namespace corvane::downloader
