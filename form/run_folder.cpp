#include "form/run_folder.h"

#include "util/program_paths.h"

namespace corvane::form {

std::filesystem::path ResolveRunFolder(const std::filesystem::path& executableFolder) {
    if (!executableFolder.empty() && util::IsWritableFolder(executableFolder)) {
        return executableFolder;
    }
    return util::UserDataFolder();
}

}  // namespace corvane::form
