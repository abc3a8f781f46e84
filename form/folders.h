#pragma once

#include <filesystem>

namespace corvane::form {

// Creates every missing folder of `path`; true when the whole path exists afterwards.
bool EnsureFolderPath(const std::filesystem::path& path);

}  // namespace corvane::form
