#pragma once

#include <filesystem>

namespace corvane::form {

// The folder of the executable when files can be written there; for an installed,
// read-only copy the per-user data folder, with the same layout below it.
std::filesystem::path ResolveRunFolder(const std::filesystem::path& executableFolder);

}  // namespace corvane::form
