#pragma once

#include <filesystem>
#include <string>

namespace corvane::downloader {

// Keeps a second downloader off an output this one is writing. The lock lives on a file
// beside the output ("<output>.lock") and is the system's own (flock): it goes with the
// process however that ends, so a killed downloader never leaves its output locked.
class OutputLock {
public:
    enum class Result { kHeld, kBusy, kFailed };

    OutputLock() = default;
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    // Takes the lock of `output` without waiting. kBusy: another process holds it.
    // kFailed: the lock file cannot be made; `problem` says why.
    Result Acquire(const std::filesystem::path& output, std::string& problem);

    static std::filesystem::path LockPathOf(const std::filesystem::path& output);

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace corvane::downloader
