#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::util {

// Writes `bytes` to a new temporary file in the folder of `target`, flushes it to the
// disk and renames it over `target`, so a crash leaves either the old file or the new
// one, never a half-written one. False when any step fails; the temporary file is then
// removed and `target` is untouched. The folder must exist.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace corvane::util
