/*
 * Probes the disk on each call and remembers nothing, so a downloader put in place later is found
 * by the next call.
 */
#include "tasks/downloader_location.h"

#include <system_error>

#include "form/run_folder.h"
#include "util/program_paths.h"

namespace corvane::tasks {

std::filesystem::path DownloaderPath(const std::filesystem::path& runFolder) {
    return DownloaderPath(runFolder, util::ExecutableFolder());
}

std::filesystem::path DownloaderPath(const std::filesystem::path& runFolder,
                                     const std::filesystem::path& executableFolder) {
    std::filesystem::path own = runFolder / "bin" / "youtube.exe";
    std::error_code error;
    // A failed probe reads as false instead of throwing, and a folder of this name does not count.
    if (std::filesystem::is_regular_file(own, error)) {
        return own;
    }
    if (!executableFolder.empty()) {
        const std::filesystem::path installed =
            (executableFolder / form::kInstalledToolsFolder / "youtube.exe").lexically_normal();
        if (std::filesystem::is_regular_file(installed, error)) {
            return installed;
        }
    }
    // This path may not exist; callers have to check.
    return own;
}

}  // namespace corvane::tasks
