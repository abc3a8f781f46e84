#include "util/file_lock.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "platform/process_identity.h"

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

bool FileLock::RecordHolder() {
    if (!Held()) {
        return false;
    }
    // Written over the old content, then cut to length: a reader meanwhile finds a whole
    // first line, the old holder's or this one's, never an empty file.
    const std::string line = std::to_string(platform::CurrentProcessId()) + "\n";
    return !handle_.WriteAt(0, line) && !handle_.Resize(static_cast<std::int64_t>(line.size()));
}

void FileLock::Release() {
    // Closing the only open of the file lets the lock go.
    handle_ = platform::DiskFile();
}

namespace {

// The id on the first line of a lock file; nothing when the line is not a whole number
// ended by a line break (not recorded, or not yet).
std::optional<long> RecordedHolder(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char buffer[32] = {};
    in.read(buffer, sizeof buffer);
    const char* end = buffer + in.gcount();
    long id = 0;
    const auto [next, error] = std::from_chars(buffer, end, id);
    if (error != std::errc() || next == end || *next != '\n' || id <= 0) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

FileLockLook LookAtFileLock(const std::filesystem::path& file) {
    FileLockLook look;
    switch (platform::LookAtLock(file)) {
        case platform::LockLook::kFree:
        case platform::LockLook::kMissing:
            look.state = FileLockLook::State::kFree;
            break;
        case platform::LockLook::kHeldElsewhere:
            look.state = FileLockLook::State::kHeld;
            look.holderProcessId = RecordedHolder(file);
            break;
        case platform::LockLook::kFailed:
            look.state = FileLockLook::State::kUnknown;
            break;
    }
    return look;
}

}  // namespace corvane::util
