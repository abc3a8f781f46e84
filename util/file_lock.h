#pragma once

#include <filesystem>

namespace corvane::util {

// An exclusive lock on one file, held while the object lives and released by the system
// when the process ends however it ends. Tried once, never waited for. The lock is taken
// both as a whole-file flock() and as an open-file-description record lock, so it meets
// another process's lock of either kind (the two kinds do not see each other on Linux).
// The descriptor is closed on exec: a child process never keeps the lock alive. A lock is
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

private:
    // Opens the file and takes both locks; false (with the outcome set) when it cannot.
    bool TryOnce(bool create);
    void Release();

    std::filesystem::path file_;
    int descriptor_ = -1;
    Outcome outcome_ = Outcome::kFailed;
};

}  // namespace corvane::util
