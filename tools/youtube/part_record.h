#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/file_fetch.h"

namespace corvane::downloader {

// The start of a block that was cut off: `bytes` from the block's first byte on, all of
// them in the part file.
struct BegunBlock {
    std::int64_t number = 0;
    std::int64_t bytes = 0;  // > 0 and less than the block's length

    bool operator==(const BegunBlock&) const = default;
};

// What a part file was downloaded from and which of its bytes are in it, kept beside it
// ("<output>.part.state") so that a download cut off at any moment goes on with the same
// file, asking only for the bytes it lacks. Blocks are counted from 1.
struct PartRecord {
    std::int64_t size = 0;
    std::int64_t blockSize = 0;
    std::string etag;
    std::string lastModified;
    std::vector<std::int64_t> doneBlocks;  // ascending, no repeats
    // Blocks in flight when the record was written, by ascending number; none of them is
    // in doneBlocks. Records of earlier versions have none.
    std::vector<BegunBlock> begunBlocks;

    bool operator==(const PartRecord&) const = default;

    std::int64_t BlockLength(std::int64_t number) const;
    // The bytes the record vouches for, and the end of the last of them (0 for none).
    std::int64_t RecordedBytes() const;
    std::int64_t RecordedEnd() const;
};

// A stretch of the file the record vouches for: [first, end).
struct RecordedExtent {
    std::int64_t first = 0;
    std::int64_t end = 0;
};
// The first stretch of recorded bytes, from the first recorded byte to the first byte
// after it that is missing; empty (end == first) when the record names none.
RecordedExtent FirstRecordedExtent(const PartRecord& record);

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
