#pragma once

#include <filesystem>

namespace corvane::tasks {

// The downloader the program runs: a bin/youtube.exe below the run folder (provisioned or
// copied there) wins; without one, the copy installed beside the program; without that
// either, the run folder's bin/youtube.exe, so that what is reported missing is the file a
// user can put there.
std::filesystem::path DownloaderPath(const std::filesystem::path& runFolder);

// The same with the executable's folder given, for callers that already know it.
std::filesystem::path DownloaderPath(const std::filesystem::path& runFolder,
                                     const std::filesystem::path& executableFolder);

}  // namespace corvane::tasks
