#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/disk_file.h"

namespace corvane::util {

// A log file that is appended to across runs and kept below a size: before a line would
// take it over the limit, the file becomes `<name>.1`, the older ones move up one number
// and the oldest beyond `keptFiles` goes. No threads of its own; one owner writes.
class RotatingLogFile {
public:
    static constexpr std::uint64_t kDefaultMaxBytes = 10 * 1024 * 1024;
    static constexpr int kDefaultKeptFiles = 5;

    explicit RotatingLogFile(std::filesystem::path file, std::uint64_t maxBytes = kDefaultMaxBytes,
                             int keptFiles = kDefaultKeptFiles);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    // Appends `lines`, each complete with its line end, in order, in as few writes as the
    // rotations between them allow. A line longer than the limit gets a file to itself.
    // Opens the file first when it is not open (creating its folder, but not the folders
    // above it), so a folder that comes back is used again. Empty on success, else what went wrong;
    // lines after the failure are not written.
    [[nodiscard]] std::string Append(std::span<const std::string> lines);

    const std::filesystem::path& File() const { return file_; }

private:
    std::string Open();
    std::string Rotate();
    std::string WriteAll(std::string_view bytes);
    void Close();

    std::filesystem::path file_;
    std::uint64_t maxBytes_;
    int keptFiles_;
    platform::DiskFile out_;
    std::uint64_t size_ = 0;
};

// `file` with ".<number>" appended: the name of the number-th older file.
std::filesystem::path RotatedLogFile(const std::filesystem::path& file, int number);

}  // namespace corvane::util
