#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::tasks {

// One progress line of the downloader, as it prints it on its output:
// "  42.5%  1234567/2900000 bytes  3.21 MiB/s", or "1234567 bytes  3.21 MiB/s" when the
// size is not known.
struct DownloadProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;  // 0: not known
    double bytesPerSecond = 0;
};

// Nullopt for any other line (the downloader's own messages), so nothing but a progress
// line ever reaches the list.
std::optional<DownloadProgress> ParseProgressLine(std::string_view line);

// What the "进度" column shows while a row downloads: "37.5%  12.1/32.3 MB  4.2 MB/s".
std::string ProgressText(const DownloadProgress& progress);
// A size as the column shows it once the row is done: "32.3 MB", "512 KB", "900 B".
std::string SizeText(std::int64_t bytes);
// A speed: "4.2 MB/s".
std::string SpeedText(double bytesPerSecond);

}  // namespace corvane::tasks
