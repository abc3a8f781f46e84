#include "form/run_folder.h"

#include <system_error>

#include "util/program_paths.h"

namespace corvane::form {

namespace {

// An installed program's folder belongs to the package manager and is shared by every
// user: its data goes to the user's folder even for someone who may write there (root).
bool IsInstalledCopy(const std::filesystem::path& executableFolder) {
    std::error_code error;
    return std::filesystem::is_directory(executableFolder / kInstalledToolsFolder, error);
}

}  // namespace

std::filesystem::path ResolveRunFolder(const std::filesystem::path& executableFolder) {
    if (!executableFolder.empty() && !IsInstalledCopy(executableFolder) &&
        util::IsWritableFolder(executableFolder)) {
        return executableFolder;
    }
    return util::UserDataFolder();
}

}  // namespace corvane::form
