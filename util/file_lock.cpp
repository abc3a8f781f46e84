#include "util/file_lock.h"

#include <system_error>
#include <utility>

namespace corvane::util {

FileLock::FileLock(const std::filesystem::path& file, bool create) : file_(file) {
    // A holder may remove the file as it lets go (RemoveFileAndRelease): a lock taken on
    // the removed file is no lock, so it is taken again on the file that is there now.
    // Bounded: each round means another holder let go in between.
    for (int round = 0; round < 100; ++round) {
        if (!TryOnce(create)) {
            return;
        }
        if (handle_.IsAt(file_)) {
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
    if (handle_.Open(file_, create ? platform::FileOpening::kCreateOrKeep
                                   : platform::FileOpening::kExisting)) {
        outcome_ = Outcome::kFailed;
        return false;
    }
    switch (handle_.TryLock()) {
        case platform::LockAttempt::kLocked:
            return true;
        case platform::LockAttempt::kHeldElsewhere:
            outcome_ = Outcome::kHeldElsewhere;
            break;
        case platform::LockAttempt::kFailed:
            outcome_ = Outcome::kFailed;
            break;
    }
    Release();
    return false;
}

FileLock::~FileLock() {
    Release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : file_(std::move(other.file_)),
      handle_(std::move(other.handle_)),
      outcome_(std::exchange(other.outcome_, Outcome::kFailed)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        file_ = std::move(other.file_);
        handle_ = std::move(other.handle_);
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
    // Closing the only open of the file lets the lock go.
    handle_ = platform::DiskFile();
}

}  // namespace corvane::util
