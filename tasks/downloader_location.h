#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::tasks {

// What the user is told when the downloader is nowhere to be found.
inline constexpr std::string_view kMissingDownloaderMessage =
    "软件缺少必须的组件  bin\\youtube.exe，请完整下载软件，解压后使用。";

// The downloader the program runs: a bin/youtube.exe below the run folder (provisioned or
// copied there) wins; without one, the copy installed beside the program; without that
// either, the run folder's bin/youtube.exe, so that what is reported missing is the file a
// user can put there.
std::filesystem::path DownloaderPath(const std::filesystem::path& runFolder);

// The same with the executable's folder given, for callers that already know it.
std::filesystem::path DownloaderPath(const std::filesystem::path& runFolder,
                                     const std::filesystem::path& executableFolder);

}  // namespace corvane::tasks
