#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvane::platform {

// How DiskFile::Open treats the file at the path. Every file is opened for writing, and
// never handed on to a child process.
enum class FileOpening {
    kCreateNew,      // made here; fails with file_exists when the name is taken
    kCreateOrEmpty,  // made when missing, emptied when there
    kCreateOrKeep,   // made when missing, kept as it is when there
    kExisting,       // kept as it is; fails when missing
    kAppend,         // made when missing; every write goes to its end
    kAppendEmptied,  // as kAppend, emptied first when there
};

// What TryLock found.
enum class LockAttempt {
    kLocked,         // this open of the file holds the lock now
    kHeldElsewhere,  // another open of the file, in this process or another, holds it
    kFailed,         // the system refused to lock it at all
};

// One open file on the disk, closed when the object goes. Every call says what went wrong
// as an error code (empty on success), never by throwing.
class DiskFile {
public:
    DiskFile() = default;
    ~DiskFile();
    DiskFile(DiskFile&& other) noexcept;
    DiskFile& operator=(DiskFile&& other) noexcept;
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    // Opens `path` as `how` says, closing what this object had open before.
    [[nodiscard]] std::error_code Open(const std::filesystem::path& path, FileOpening how);
    bool IsOpen() const { return descriptor_ >= 0; }

    // Writes all of `bytes` at the current position (at the end for an appending file).
    // `written`, when given, grows by what reached the file, also when a later part fails.
    [[nodiscard]] std::error_code Write(std::string_view bytes, std::uint64_t* written = nullptr);
    // Writes all of `bytes` at `offset` without moving the position; safe from several
    // threads at once for ranges that do not overlap.
    [[nodiscard]] std::error_code WriteAt(std::int64_t offset, std::string_view bytes) const;
    // Sets the length; bytes never written read as zeros.
    [[nodiscard]] std::error_code Resize(std::int64_t size) const;
    [[nodiscard]] std::error_code Size(std::uint64_t& size) const;

    // Puts what was written on the disk, so that it survives a power loss: the data and
    // everything about the file (Sync), or the data and what is needed to read it back
    // (SyncData, cheaper where the system tells the two apart).
    [[nodiscard]] std::error_code Sync() const;
    [[nodiscard]] std::error_code SyncData() const;

    // An exclusive lock on the whole file, tried once and never waited for, let go when the
    // file is closed or the process ends however it ends. Taken both as a whole-file flock()
    // and as an open-file-description record lock, so it meets another process's lock of
    // either kind (the two kinds do not see each other on Linux).
    LockAttempt TryLock() const;

    // True while the file at `path` is still this open file: false once it was removed or
    // another file took its name.
    bool IsAt(const std::filesystem::path& path) const;

    // Lets go of the file; closed even when the system reports an error, which may mean
    // written data never reached the disk.
    [[nodiscard]] std::error_code Close();

private:
    int descriptor_ = -1;
};

// What LookAtLock found.
enum class LockLook {
    kFree,           // no open of the file holds the record lock TryLock takes
    kHeldElsewhere,  // another open of the file, in this process or another, holds it
    kMissing,        // there is no file at the path
    kFailed,         // the file could not be opened for reading, or the system would not say
};

// Whether someone holds the lock TryLock takes on `path`, asked without taking it even for
// a moment: a holder trying to start right then must not be refused because of the look.
// Opens the file for reading only. It sees the record-lock half of TryLock's lock (and any
// record lock of another process); a flock() lock alone cannot be seen without taking it.
LockLook LookAtLock(const std::filesystem::path& path);

// Puts a folder's entries on the disk (a new name, a rename, a removal in it), so that
// they survive a power loss like the files they name.
[[nodiscard]] std::error_code SyncFolder(const std::filesystem::path& folder);

}  // namespace corvane::platform
