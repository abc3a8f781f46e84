#pragma once

#include <filesystem>
#include <string>

namespace corvane::platform {

// Moves `file` to the desktop's trash, from where the user can still take it back. Empty
// when it went; else what the system said, and the file is left where it was.
[[nodiscard]] std::string MoveToTrash(const std::filesystem::path& file);

}  // namespace corvane::platform
