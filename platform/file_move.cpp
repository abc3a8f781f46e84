#include "platform/file_move.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

std::error_code LastError() {
    return {errno, std::system_category()};
}

// Across file systems: a full copy under a temporary name next to the target, then a link
// to the target name, which fails instead of replacing.
std::error_code CopyAcross(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::path temporary = to;
    temporary += ".moving-" + std::to_string(::getpid());
    std::error_code error;
    if (!std::filesystem::copy_file(from, temporary,
                                    std::filesystem::copy_options::overwrite_existing, error)) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return error ? error : std::make_error_code(std::errc::io_error);
    }
    if (::link(temporary.c_str(), to.c_str()) != 0) {
        error = LastError();
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    if (!error) {
        std::filesystem::remove(from, ignored);
    }
    return error;
}

}  // namespace

std::error_code MoveFileWithoutReplacing(const std::filesystem::path& from,
                                         const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    switch (errno) {
        case EXDEV:
            return CopyAcross(from, to);
        case EINVAL:
        case ENOSYS:
            // A file system without the no-replace rename: a hard link refuses an existing
            // name just as well.
            if (::link(from.c_str(), to.c_str()) != 0) {
                return errno == EXDEV ? CopyAcross(from, to) : LastError();
            }
            ::unlink(from.c_str());
            return {};
        default:
            return LastError();
    }
}

}  // namespace corvane::platform
