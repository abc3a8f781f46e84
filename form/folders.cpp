/*
 * Creates a folder path and judges success by what is on disk afterwards, because
 * create_directories returns false for folders that already existed.
 */
#include "form/folders.h"

#include <system_error>

namespace corvane::form {

bool EnsureFolderPath(const std::filesystem::path& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

}  // namespace corvane::form
