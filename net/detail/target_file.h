#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/disk_file.h"

namespace corvane::net::detail {

// The file a download writes into: created anew (an existing one is emptied) or kept for a
// resume, sized once, then written at fixed positions by several threads at once, each into
// its own range.
class TargetFile {
public:
    TargetFile() = default;

    // Creates the file, or empties an existing one. False when it cannot be opened.
    bool Create(const std::filesystem::path& path);
    // Opens the file as it is (created when missing), for a download that goes on.
    bool Open(const std::filesystem::path& path);
    bool IsOpen() const { return file_.IsOpen(); }
    // Sets the file's length; the bytes not yet written read as zeros.
    bool Resize(std::int64_t size);
    // Writes all of `bytes` at `offset`; safe to call from several threads for disjoint ranges.
    bool WriteAt(std::int64_t offset, std::string_view bytes);
    // Lets go of the file; false when the system reports an error on closing it. The file
    // is closed either way.
    bool Close();

private:
    platform::DiskFile file_;
};

}  // namespace corvane::net::detail
