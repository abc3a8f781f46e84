#pragma once

#include <filesystem>

namespace corvane::platform {

// True when `path` names a regular file that this program may run as a child process.
bool IsRunnableFile(const std::filesystem::path& path);

}  // namespace corvane::platform
