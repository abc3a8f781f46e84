#include "util/file_lock.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvane::util {

namespace {

bool IsContention(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& file, bool create) : file_(file) {
    const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    do {
        descriptor_ = ::open(file.c_str(), flags, 0644);
    } while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0) {
        return;
    }
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        outcome_ = IsContention(errno) ? Outcome::kHeldElsewhere : Outcome::kFailed;
        Release();
        return;
    }
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long
    if (::fcntl(descriptor_, F_OFD_SETLK, &record) != 0) {
        outcome_ = IsContention(errno) ? Outcome::kHeldElsewhere : Outcome::kFailed;
        Release();
        return;
    }
    outcome_ = Outcome::kHeld;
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
