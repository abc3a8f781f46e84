#include "platform/disk_file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

namespace {

std::error_code LastError() {
    return {errno, std::system_category()};
}

int OpeningFlags(FileOpening how) {
    // Close-on-exec: a child process never keeps a file (or its lock) alive.
    constexpr int kAlways = O_CLOEXEC | O_NOCTTY;
    switch (how) {
        case FileOpening::kCreateNew:
            return kAlways | O_WRONLY | O_CREAT | O_EXCL;
        case FileOpening::kCreateOrEmpty:
            return kAlways | O_RDWR | O_CREAT | O_TRUNC;
        case FileOpening::kCreateOrKeep:
            return kAlways | O_RDWR | O_CREAT;
        case FileOpening::kExisting:
            return kAlways | O_RDWR;
        case FileOpening::kAppend:
            return kAlways | O_WRONLY | O_CREAT | O_APPEND;
        case FileOpening::kAppendEmptied:
            return kAlways | O_WRONLY | O_CREAT | O_APPEND | O_TRUNC;
    }
    return kAlways | O_RDWR;
}

int OpenRetrying(const char* path, int flags) {
    int descriptor;
    do {
        // The permissions every new file of the program gets: what the user's umask leaves
        // of read and write for all, as with stdio and streams.
        descriptor = ::open(path, flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool IsContention(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES;
}

}  // namespace

DiskFile::~DiskFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

DiskFile::DiskFile(DiskFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

std::error_code DiskFile::Open(const std::filesystem::path& path, FileOpening how) {
    *this = DiskFile();
    descriptor_ = OpenRetrying(path.c_str(), OpeningFlags(how));
    return descriptor_ < 0 ? LastError() : std::error_code();
}

std::error_code DiskFile::Write(std::string_view bytes, std::uint64_t* written) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor_, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        if (written) {
            *written += static_cast<std::uint64_t>(count);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

std::error_code DiskFile::WriteAt(std::int64_t offset, std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t count =
            ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return LastError();
        }
        if (count == 0) {
            // Nothing taken and no reason given: going on would loop for ever.
            return std::make_error_code(std::errc::io_error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
        offset += count;
    }
    return {};
}

std::error_code DiskFile::Resize(std::int64_t size) const {
    if (size < 0) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return ::ftruncate(descriptor_, static_cast<off_t>(size)) == 0 ? std::error_code()
                                                                   : LastError();
}

std::error_code DiskFile::Size(std::uint64_t& size) const {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        return LastError();
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return {};
}

std::error_code DiskFile::Sync() const {
    return ::fsync(descriptor_) == 0 ? std::error_code() : LastError();
}

std::error_code DiskFile::SyncData() const {
    return ::fdatasync(descriptor_) == 0 ? std::error_code() : LastError();
}

LockAttempt DiskFile::TryLock() const {
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        return IsContention(errno) ? LockAttempt::kHeldElsewhere : LockAttempt::kFailed;
    }
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long
    if (::fcntl(descriptor_, F_OFD_SETLK, &record) != 0) {
        const LockAttempt attempt =
            IsContention(errno) ? LockAttempt::kHeldElsewhere : LockAttempt::kFailed;
        // Half a lock is none: the caller must not keep the whole-file one either.
        ::flock(descriptor_, LOCK_UN);
        return attempt;
    }
    return LockAttempt::kLocked;
}

bool DiskFile::IsAt(const std::filesystem::path& path) const {
    struct stat held {};
    struct stat named {};
    return ::fstat(descriptor_, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::error_code DiskFile::Close() {
    if (descriptor_ < 0) {
        return {};
    }
    // Linux releases the descriptor even when close reports an error; never retry it.
    return ::close(std::exchange(descriptor_, -1)) == 0 ? std::error_code() : LastError();
}

LockLook LookAtLock(const std::filesystem::path& path) {
    const int descriptor = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return errno == ENOENT ? LockLook::kMissing : LockLook::kFailed;
    }
    // F_OFD_GETLK only reports the lock that would stand in the way of this one; it never
    // takes it. For an open-file-description lock the holder's process id is not told (-1).
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;  // start 0, length 0: the whole file
    const int answer = ::fcntl(descriptor, F_OFD_GETLK, &record);
    ::close(descriptor);
    if (answer != 0) {
        return LockLook::kFailed;
    }
    return record.l_type == F_UNLCK ? LockLook::kFree : LockLook::kHeldElsewhere;
}

std::error_code SyncFolder(const std::filesystem::path& folder) {
    const int descriptor = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return LastError();
    }
    std::error_code error;
    if (::fsync(descriptor) != 0) {
        error = LastError();
    }
    ::close(descriptor);
    return error;
}

}  // namespace corvane::platform
