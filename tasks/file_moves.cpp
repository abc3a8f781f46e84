#include "tasks/file_moves.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvane::tasks {

namespace {

constexpr int kMaxNameAttempts = 1000;

#ifndef _WIN32
// Across file systems: a full copy under a temporary name next to the target, then a link
// to the target name, which fails instead of replacing.
MoveOutcome CopyAcross(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::path temporary = to;
    temporary += ".moving-" + std::to_string(::getpid());
    std::error_code error;
    if (!std::filesystem::copy_file(from, temporary,
                                    std::filesystem::copy_options::overwrite_existing, error)) {
        std::filesystem::remove(temporary, error);
        return MoveOutcome::kFailed;
    }
    const int linked = ::link(temporary.c_str(), to.c_str());
    const int linkError = errno;
    std::filesystem::remove(temporary, error);
    if (linked != 0) {
        return linkError == EEXIST ? MoveOutcome::kTargetExists : MoveOutcome::kFailed;
    }
    std::filesystem::remove(from, error);
    return MoveOutcome::kMoved;
}
#endif

}  // namespace

MoveOutcome MoveWithoutReplacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
#ifndef _WIN32
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return MoveOutcome::kMoved;
    }
    switch (errno) {
        case EEXIST:
            return MoveOutcome::kTargetExists;
        case EXDEV:
            return CopyAcross(from, to);
        case EINVAL:
        case ENOSYS:
            // A file system without the no-replace rename: a hard link refuses an existing
            // name just as well.
            if (::link(from.c_str(), to.c_str()) != 0) {
                return errno == EEXIST  ? MoveOutcome::kTargetExists
                       : errno == EXDEV ? CopyAcross(from, to)
                                        : MoveOutcome::kFailed;
            }
            ::unlink(from.c_str());
            return MoveOutcome::kMoved;
        default:
            return MoveOutcome::kFailed;
    }
#else
    std::error_code error;
    if (std::filesystem::exists(to, error)) {
        return MoveOutcome::kTargetExists;
    }
    std::filesystem::rename(from, to, error);
    return error ? MoveOutcome::kFailed : MoveOutcome::kMoved;
#endif
}

std::optional<std::filesystem::path> MoveToFreeName(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) {
    const std::filesystem::path folder = to.parent_path();
    const std::string stem = to.stem().string();
    const std::string extension = to.extension().string();
    std::filesystem::path candidate = to;
    for (int number = 2; number <= kMaxNameAttempts + 1; ++number) {
        switch (MoveWithoutReplacing(from, candidate)) {
            case MoveOutcome::kMoved:
                return candidate;
            case MoveOutcome::kFailed:
                return std::nullopt;
            case MoveOutcome::kTargetExists:
                candidate = folder / (stem + " (" + std::to_string(number) + ")" + extension);
                break;
        }
    }
    return std::nullopt;
}

}  // namespace corvane::tasks
