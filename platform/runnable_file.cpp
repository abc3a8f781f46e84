/*
 * Requires a regular file before asking for execute permission, since folders carry that bit too,
 * for searching.
 */
#include "platform/runnable_file.h"

#include <unistd.h>

#include <system_error>

namespace corvane::platform {

bool IsRunnableFile(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace corvane::platform
