#include "tools/youtube/output_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::downloader {

OutputLock::~OutputLock() {
    if (fd_ >= 0) {
        // Removed while still held: whoever opened the old file before this finds it gone
        // once it holds the lock, and opens a new one (see Acquire).
        ::unlink(path_.c_str());
        ::close(fd_);
    }
}

std::filesystem::path OutputLock::LockPathOf(const std::filesystem::path& output) {
    std::filesystem::path lock = output;
    lock += ".lock";
    return lock;
}

OutputLock::Result OutputLock::Acquire(const std::filesystem::path& output, std::string& problem) {
    const std::filesystem::path path = LockPathOf(output);
    // A holder removes the file as it lets go; a lock taken on a removed file is no lock,
    // so take it again on the file that is there now. Bounded: each round means another
    // downloader finished in between.
    for (int round = 0; round < 100; ++round) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            problem = "cannot create " + path.string() + ": " + std::strerror(errno);
            return Result::kFailed;
        }
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                return Result::kBusy;
            }
            problem = "cannot lock " + path.string() + ": " + std::strerror(error);
            return Result::kFailed;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            path_ = path;
            fd_ = fd;
            return Result::kHeld;
        }
        ::close(fd);
    }
    problem = "cannot lock " + path.string() + ": it keeps changing";
    return Result::kFailed;
}

}  // namespace corvane::downloader
