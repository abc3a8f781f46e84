#pragma once

#include <filesystem>

#include "util/file_lock.h"

namespace corvane::downloader {

// Keeps a second downloader off an output this one is writing: the system's lock on a file
// beside the output ("<output>.lock"), which goes with the process however that ends, so a
// killed downloader never leaves its output locked. The file is removed as the lock is let
// go; the program's cache cleanup removes one left by a killed downloader.
class OutputLock {
public:
    explicit OutputLock(const std::filesystem::path& output) : lock_(LockPathOf(output)) {}
    ~OutputLock() { lock_.RemoveFileAndRelease(); }
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    util::FileLock::Outcome Result() const { return lock_.Result(); }

    static std::filesystem::path LockPathOf(const std::filesystem::path& output) {
        std::filesystem::path lock = output;
        lock += ".lock";
        return lock;
    }

private:
    util::FileLock lock_;
};

}  // namespace corvane::downloader
