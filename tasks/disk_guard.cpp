/*
 * Measures free disk space and blocks a scheduler's pass while the save folder's file system has
 * less than the limit set on the form. Each round of Wait measures, compares, pauses and clears
 * the download cache, so only a later measurement can end the wait. The probe and the pause length
 * are passed in, which lets the loop run without a real full disk.
 */
#include "tasks/disk_guard.h"

#include <cstdio>
#include <system_error>

#include "form/pumped_delay.h"
#include "tasks/download_cache.h"
#include "util/text.h"

namespace corvane::tasks {

std::optional<double> FreeMegabytes(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::space_info space = std::filesystem::space(folder, error);
    if (error || space.available == static_cast<std::uintmax_t>(-1)) {
        return std::nullopt;
    }
    // The integer division drops a partial KiB first: 536020 KiB gives 523.45703125.
    return static_cast<double>(space.available / 1024) / 1024.0;
}

std::string FormatMegabytes(double megabytes) {
    // Whole KiB over 1024 has at most ten decimals, so this prints the value exactly.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10f", megabytes);
    std::string text = buffer;
    // Stops at the point, so "500.0000000000" becomes "500" and not "5".
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

DiskGuard::DiskGuard(form::AppContext& context, const DownloadActivity& activity,
                     FreeSpaceProbe probe, std::chrono::milliseconds retryInterval)
    : context_(context),
      activity_(activity),
      probe_(std::move(probe)),
      retryInterval_(retryInterval) {}

void DiskGuard::Wait() {
    form::FormModel& form = context_.Form();
    if (!form.Checked("选择框_磁盘不足告警")) {
        return;
    }
    while (true) {
        // Folder and limit are read anew each round, so an edit on the form counts from the next
        // measurement.
        std::filesystem::path saveFolder = form.Text("编辑框_保存目录");
        std::optional<double> free = probe_(saveFolder);
        if (!free) {
            // Without a measurement the guard cannot tell; downloads go on rather than
            // stalling for good.
            context_.AppendLog("无法读取磁盘剩余空间：" + saveFolder.string());
            return;
        }
        if (*free >= static_cast<double>(util::LeadingInteger(form.Text("编辑框_空间容量限制")))) {
            return;
        }
        form::PumpedDelay(retryInterval_);
        context_.AppendLog("磁盘不足，等待清理，目前剩余：" + FormatMegabytes(*free) + "M");
        ClearDownloadCache(context_, activity_);
    }
}

}  // namespace corvane::tasks
