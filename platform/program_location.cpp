/*
 * Finds the program's paths from the system and the environment, and checks folder access.
 */
#include "platform/program_location.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace corvane::platform {

std::filesystem::path RunningExecutable(std::error_code& error) {
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path UserDataHome() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') {
        return dataHome;
    }
    const char* home = std::getenv("HOME");
    // An empty HOME counts as missing, which gives /tmp/.local/share.
    std::filesystem::path base = home && *home ? home : "/tmp";
    return base / ".local" / "share";
}

std::error_code CheckFolderWritable(const std::filesystem::path& folder) {
    if (::access(folder.c_str(), W_OK) != 0) {
        return {errno, std::system_category()};
    }
    std::error_code error;
    // A writable regular file passes access(), and is_directory() then says no without setting an
    // error, so not_a_directory is supplied here.
    if (!std::filesystem::is_directory(folder, error)) {
        return error ? error : std::make_error_code(std::errc::not_a_directory);
    }
    return {};
}

}  // namespace corvane::platform
