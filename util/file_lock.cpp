#include "util/file_lock.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::util {

namespace {

bool IsContention(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& file, bool create) : file_(file) {
    // A holder may remove the file as it lets go (RemoveFileAndRelease): a lock taken on
    // the removed file is no lock, so it is taken again on the file that is there now.
    // Bounded: each round means another holder let go in between.
    for (int round = 0; round < 100; ++round) {
        if (!TryOnce(create)) {
            return;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(descriptor_, &held) == 0 && ::stat(file_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            outcome_ = Outcome::kHeld;
            return;
        }
        Release();
        if (!create) {
            return;
        }
    }
}

bool FileLock::TryOnce(bool create) {
    const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    do {
        descriptor_ = ::open(file_.c_str(), flags, 0644);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0) {
        outcome_ = Outcome::kFailed;
        return false;
    }
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        outcome_ = IsContention(errno) ? Outcome::kHeldElsewhere : Outcome::kFailed;
        Release();
        return false;
    }
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long
    if (::fcntl(descriptor_, F_OFD_SETLK, &record) != 0) {
        outcome_ = IsContention(errno) ? Outcome::kHeldElsewhere : Outcome::kFailed;
        Release();
        return false;
    }
    return true;
}

FileLock::~FileLock() {
    Release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : file_(std::move(other.file_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      outcome_(std::exchange(other.outcome_, Outcome::kFailed)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        file_ = std::move(other.file_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        outcome_ = std::exchange(other.outcome_, Outcome::kFailed);
    }
    return *this;
}

bool FileLock::RemoveFileAndRelease() {
    if (!Held()) {
        return false;
    }
    std::error_code error;
    const bool removed = std::filesystem::remove(file_, error);
    Release();
    outcome_ = Outcome::kFailed;
    return removed;
}

void FileLock::Release() {
    if (descriptor_ >= 0) {
        // Closing the only descriptor of the open file lets both locks go.
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

}  // namespace corvane::util
