#pragma once

#include <filesystem>
#include <system_error>

namespace corvane::platform {

// Moves the file `from` to `to` without ever replacing a file that is there, also onto
// another file system (by a copy under a temporary name beside `to`). Empty on success;
// std::errc::file_exists when `to` is taken; any other error when it could not be moved.
// On every error the file is still at `from`.
[[nodiscard]] std::error_code MoveFileWithoutReplacing(const std::filesystem::path& from,
                                                       const std::filesystem::path& to);

}  // namespace corvane::platform
