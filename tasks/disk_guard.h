#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "form/app_context.h"
#include "tasks/download_activity.h"

namespace corvane::tasks {

// Free space of the file system holding `folder`, in MB with its fraction (whole KiB
// divided by 1024); nullopt when it cannot be measured.
std::optional<double> FreeMegabytes(const std::filesystem::path& folder);

// "523.45703125": the decimal value with its fraction, no rounding, no trailing zeros.
std::string FormatMegabytes(double megabytes);

// Holds a scheduler back while the save folder's file system is short of space.
class DiskGuard {
public:
    using FreeSpaceProbe = std::function<std::optional<double>(const std::filesystem::path&)>;

    DiskGuard(form::AppContext& context, const DownloadActivity& activity,
              FreeSpaceProbe probe = FreeMegabytes,
              std::chrono::milliseconds retryInterval = std::chrono::seconds(10));

    // Returns when there is enough free space or the guard is off; meanwhile, every 10 s,
    // logs the free space and clears the download cache.
    void Wait();

private:
    form::AppContext& context_;
    const DownloadActivity& activity_;
    FreeSpaceProbe probe_;
    std::chrono::milliseconds retryInterval_;
};

}  // namespace corvane::tasks
