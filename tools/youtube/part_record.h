#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/file_fetch.h"

namespace corvane::downloader {

// What a part file was downloaded from and which of its blocks are in it, kept beside it
// ("<output>.part.state") so that a download cut off at any moment goes on with the same
// file, asking only for the blocks it lacks. Blocks are counted from 1.
struct PartRecord {
    std::int64_t size = 0;
    std::int64_t blockSize = 0;
    std::string etag;
    std::string lastModified;
    std::vector<std::int64_t> doneBlocks;  // ascending, no repeats

    bool operator==(const PartRecord&) const = default;
};

std::string FormatPartRecord(const PartRecord& record);
// Empty for anything that is not a whole, consistent record: a resume from a record that
// cannot be read in full would trust bytes nobody vouched for.
std::optional<PartRecord> ParsePartRecord(std::string_view text);

// Whether the server's file is still the one the record was made for: the same size, and
// the same validator where the record has one (an ETag first, else a Last-Modified date).
bool IsSameRemoteFile(const PartRecord& record, const net::RemoteFileInfo& remote);

// The validator to send as If-Range: a strong ETag, else the Last-Modified date (a weak
// ETag may not be used there); empty when the server gave neither.
std::string IfRangeValidator(const net::RemoteFileInfo& remote);

}  // namespace corvane::downloader
