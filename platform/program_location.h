#pragma once

#include <filesystem>
#include <system_error>

// Where the program lives and may keep its files: the answers differ between systems.
namespace corvane::platform {

// The running executable, symbolic links resolved; empty with `error` set when the
// system cannot tell.
std::filesystem::path RunningExecutable(std::error_code& error);

// The base of per-user data folders: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (below /tmp when there is no home).
std::filesystem::path UserDataHome();

// Empty when this process may create files in `folder`; else why not (also when it is
// missing or not a folder).
[[nodiscard]] std::error_code CheckFolderWritable(const std::filesystem::path& folder);

}  // namespace corvane::platform
