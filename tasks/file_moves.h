#pragma once

#include <filesystem>
#include <optional>

namespace corvane::tasks {

enum class MoveOutcome { kMoved, kTargetExists, kFailed };

// Moves a file without ever replacing one that is there: a rename that refuses an existing
// target, or a link and unlink where the file system has no such rename, or a copy when
// the target lies on another file system.
MoveOutcome MoveWithoutReplacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// Moves `from` to `to`, or, when that name is taken, to the first free one of
// "stem (2).ext", "stem (3).ext", ... Returns where the file went; nullopt when it could not
// be moved and is still at `from`.
std::optional<std::filesystem::path> MoveToFreeName(const std::filesystem::path& from,
                                                    const std::filesystem::path& to);

}  // namespace corvane::tasks
