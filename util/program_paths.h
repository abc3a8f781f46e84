#pragma once

#include <filesystem>

// Where the program lives and keeps its data; what the system says about it comes from
// platform/program_location.h.
namespace corvane::util {

// The folder that holds the running executable; empty when it cannot be told.
std::filesystem::path ExecutableFolder();

// True when files can be created in `folder` (it is made first when missing).
bool IsWritableFolder(const std::filesystem::path& folder);

// The per-user data folder for an installed copy: $XDG_DATA_HOME/Corvane, by default
// ~/.local/share/Corvane.
std::filesystem::path UserDataFolder();

}  // namespace corvane::util
