/*
 * Asks the platform layer for the program's location and data home, and turns lookup errors into
 * plain return values.
 */
#include "util/program_paths.h"

#include <system_error>

#include "platform/program_location.h"

namespace corvane::util {

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    auto executable = platform::RunningExecutable(error);
    if (error) {
        return {};
    }
    return executable.parent_path();
}

bool IsWritableFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // An error here is left aside, because the check below decides the answer.
    std::filesystem::create_directories(folder, error);
    return !platform::CheckFolderWritable(folder);
}

std::filesystem::path UserDataFolder() {
    return platform::UserDataHome() / "Corvane";
}

}  // namespace corvane::util
