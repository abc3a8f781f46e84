#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

// The browser kit's start-up, once per process before the main window exists.
namespace corvane::session {

inline constexpr std::string_view kKitMessageTitle = "猫头鹰填表";

// The text shown when the kit answers `answeredVersion` where the program needs
// browser::kKitVersion; empty when they match.
std::string KitVersionMismatchMessage(std::string_view answeredVersion);

// Appends the note that the program runs without administrator rights to
// `runFolder`/logs/error.log, creating the folder and the file when missing. True when
// written.
bool AppendNoElevationNote(const std::filesystem::path& runFolder, long processId,
                           const std::tm& localTime);

// Gives the kit the program folder and a log handler that drops its texts, checks its
// version and, when the process has no administrator (root) rights, writes the note
// above. Returns the message to show before the process ends, or empty when the kit is
// the one the program needs.
std::string StartKitLibrary(const std::filesystem::path& runFolder);

}  // namespace corvane::session
