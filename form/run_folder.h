#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::form {

// Where an installed copy keeps the programs it runs (the downloader), relative to the
// folder of its executable: <prefix>/bin/corvane beside <prefix>/libexec/corvane/.
inline constexpr std::string_view kInstalledToolsFolder = "../libexec/corvane";

// The folder of the executable when files can be written there; for an installed copy
// (read-only, or laid out as installed) the per-user data folder, with the same layout
// below it.
std::filesystem::path ResolveRunFolder(const std::filesystem::path& executableFolder);

}  // namespace corvane::form
