#pragma once

#include <filesystem>
#include <optional>

#include "platform/disk_file.h"

namespace corvane::util {

// An exclusive lock on one file, held while the object lives and released by the system
// when the process ends however it ends. Tried once, never waited for; it meets every kind
// of lock another process may take on the file (platform::DiskFile::TryLock). A child
// process never keeps the lock alive. A lock is
// held only on the file that is at the path at that moment, also when a holder removes
// the file as it lets go.
class FileLock {
public:
    enum class Outcome {
        kHeld,           // this object holds the lock
        kHeldElsewhere,  // another open of the file holds it
        kFailed,         // the file could not be opened (or, with `create` false, is missing)
    };

    FileLock() = default;
    explicit FileLock(const std::filesystem::path& file, bool create = true);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;

    Outcome Result() const { return outcome_; }
    bool Held() const { return outcome_ == Outcome::kHeld; }

    // Removes the locked file while still holding the lock, then lets the lock go. Whoever
    // opened the file meanwhile finds it gone when it checks after locking.
    bool RemoveFileAndRelease();

    // Writes this process's id into the held file ("<id>\n"), so that another process can
    // tell who holds it (LookAtFileLock): the system does not say so for this kind of lock.
    // False when the lock is not held or the write fails.
    bool RecordHolder();

private:
    // Opens the file and locks it; false (with the outcome set) when it cannot.
    bool TryOnce(bool create);
    void Release();

    std::filesystem::path file_;
    platform::DiskFile handle_;
    Outcome outcome_ = Outcome::kFailed;
};

// What LookAtFileLock found.
struct FileLockLook {
    enum class State {
        kFree,     // nobody holds the lock (or there is no file)
        kHeld,     // another open of the file holds it
        kUnknown,  // the file could not be read, so whether it is held cannot be told
    };
    State state = State::kUnknown;
    // The process that holds it, when held and the holder recorded itself (RecordHolder).
    std::optional<long> holderProcessId;
};

// Whether a FileLock on `file` is held elsewhere, and by which process, found without
// taking the lock even for a moment and without writing anything: a copy starting right
// then must not be refused because someone looked. Sees locks taken by FileLock (and other
// record locks); a bare flock() lock of another program is not seen.
FileLockLook LookAtFileLock(const std::filesystem::path& file);

}  // namespace corvane::util
