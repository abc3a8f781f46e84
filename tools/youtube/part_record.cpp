/*
 * Turns a part record into lines of text and back, and answers what a resume needs to know from
 * it: which bytes are recorded, and whether the server still offers the same file. Parsing goes
 * from the outside in: the framing lines first, then the sizes, then the done blocks, then the
 * begun ones, as each step checks against values the earlier ones settled. The extent functions
 * rely on the order that parsing enforces: both block lists ascend and share no number.
 */
#include "tools/youtube/part_record.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace corvane::downloader {

namespace {

// Compared as a whole line when parsing, so text with any other first line is refused.
constexpr std::string_view kFirstLine = "corvane part record 1";

// "1-3,5" for blocks 1, 2, 3 and 5.
std::string FormatBlocks(const std::vector<std::int64_t>& blocks) {
    std::string text;
    // Each round writes one run. For 1, 2, 3, 5 the first round moves `last` to index 2 and writes
    // "1-3", the second starts at index 3 and writes ",5". An empty list gives empty text, which
    // ParseBlocks reads back as no blocks.
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t last = i;
        while (last + 1 < blocks.size() && blocks[last + 1] == blocks[last] + 1) {
            ++last;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(blocks[i]);
        if (last > i) {
            text += '-' + std::to_string(blocks[last]);
        }
        i = last + 1;
    }
    return text;
}

// from_chars alone would accept "12x" as 12 and "-3" as a number; the check on `end` refuses the
// first, the sign check the second. Empty text and values too large for 64 bits come back as an
// error.
bool ParseNumber(std::string_view text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Appends to `blocks` as it goes, so after a false the runs already read are still in it;
// ParsePartRecord then drops the whole record.
bool ParseBlocks(std::string_view text, std::int64_t blockCount,
                 std::vector<std::int64_t>& blocks) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t dash = item.find('-');
        std::int64_t first = 0;
        std::int64_t last = 0;
        // Without a dash, substr(0, npos) is the whole item, and the single number serves as both
        // ends of the run.
        if (!ParseNumber(item.substr(0, dash), first) ||
            (dash != std::string_view::npos && !ParseNumber(item.substr(dash + 1), last))) {
            return false;
        }
        if (dash == std::string_view::npos) {
            last = first;
        }
        // Ascending runs inside the file, each after the one before.
        if (first < 1 || last < first || last > blockCount ||
            (!blocks.empty() && first <= blocks.back())) {
            return false;
        }
        for (std::int64_t block = first; block <= last; ++block) {
            blocks.push_back(block);
        }
    }
    return true;
}

// "begun <block> <bytes>": a block not among the done ones, after the begun block before
// it, with fewer bytes than its length.
bool ParseBegun(std::string_view line, PartRecord& record) {
    constexpr std::string_view kKey = "begun ";
    if (!line.starts_with(kKey)) {
        return false;
    }
    line.remove_prefix(kKey.size());
    const std::size_t blank = line.find(' ');
    BegunBlock begun;
    if (blank == std::string_view::npos || !ParseNumber(line.substr(0, blank), begun.number) ||
        !ParseNumber(line.substr(blank + 1), begun.bytes)) {
        return false;
    }
    // Rounded up, so that a short last block counts: size 10 with blocks of 4 gives (10 + 3) / 4 =
    // 3.
    const std::int64_t blockCount = (record.size + record.blockSize - 1) / record.blockSize;
    // The order matters: the number is known to be in range before BlockLength uses it. The binary
    // search needs doneBlocks complete and ascending, so the "done" line has to be parsed before
    // this runs.
    if (begun.number < 1 || begun.number > blockCount || begun.bytes <= 0 ||
        begun.bytes >= record.BlockLength(begun.number) ||
        std::binary_search(record.doneBlocks.begin(), record.doneBlocks.end(), begun.number) ||
        (!record.begunBlocks.empty() && begun.number <= record.begunBlocks.back().number)) {
        return false;
    }
    record.begunBlocks.push_back(begun);
    return true;
}

// Header values never hold line ends, but a record must stay one field a line whatever a
// server sends.
std::string OneLine(std::string_view value) {
    std::string line(value);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

}  // namespace

// The field order and the blank after each key must match kKeys in ParsePartRecord, which reads by
// position. An empty value still leaves its key and blank. The closing "end" line is how the
// parser knows that no begun lines were lost.
std::string FormatPartRecord(const PartRecord& record) {
    std::string text(kFirstLine);
    text += "\nsize " + std::to_string(record.size);
    text += "\nblock-size " + std::to_string(record.blockSize);
    text += "\netag " + OneLine(record.etag);
    text += "\nlast-modified " + OneLine(record.lastModified);
    text += "\ndone " + FormatBlocks(record.doneBlocks);
    for (const BegunBlock& begun : record.begunBlocks) {
        text += "\nbegun " + std::to_string(begun.number) + " " + std::to_string(begun.bytes);
    }
    text += "\nend\n";
    return text;
}

std::optional<PartRecord> ParsePartRecord(std::string_view text) {
    // Views into `text`, which must outlive them; the record gets its own copies of the strings.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;  // cut off before its last line end
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    constexpr std::string_view kKeys[] = {"size ", "block-size ", "etag ", "last-modified ",
                                          "done "};
    // The first line, the five keyed lines and "end". Begun lines sit between "done" and "end", so
    // with 9 lines they are at indexes 6 and 7.
    constexpr std::size_t kFixedLines = 7;
    if (lines.size() < kFixedLines || lines[0] != kFirstLine || lines.back() != "end") {
        return std::nullopt;
    }
    std::string_view values[5];
    for (std::size_t i = 0; i < 5; ++i) {
        if (!lines[i + 1].starts_with(kKeys[i])) {
            return std::nullopt;
        }
        values[i] = lines[i + 1].substr(kKeys[i].size());
    }
    PartRecord record;
    // Both must be above zero before the block count below divides by blockSize.
    if (!ParseNumber(values[0], record.size) || !ParseNumber(values[1], record.blockSize) ||
        record.size <= 0 || record.blockSize <= 0) {
        return std::nullopt;
    }
    record.etag = values[2];
    record.lastModified = values[3];
    const std::int64_t blockCount = (record.size + record.blockSize - 1) / record.blockSize;
    if (!ParseBlocks(values[4], blockCount, record.doneBlocks)) {
        return std::nullopt;
    }
    for (std::size_t i = kFixedLines - 1; i + 1 < lines.size(); ++i) {
        if (!ParseBegun(lines[i], record)) {
            return std::nullopt;
        }
    }
    return record;
}

// The last block may be shorter: with size 10 and blocks of 4, block 3 has min(4, 10 - 8) = 2
// bytes. The number must be between 1 and the block count; block 4 here would give -2.
std::int64_t PartRecord::BlockLength(std::int64_t number) const {
    return std::min(blockSize, size - (number - 1) * blockSize);
}

// Gaps don't count, so this can be less than RecordedEnd: with size 10, blocks of 4, block 1 done
// and 1 byte of block 3 begun, it is 5 while the end is 9.
std::int64_t PartRecord::RecordedBytes() const {
    std::int64_t bytes = 0;
    for (const std::int64_t number : doneBlocks) {
        bytes += BlockLength(number);
    }
    for (const BegunBlock& begun : begunBlocks) {
        bytes += begun.bytes;
    }
    return bytes;
}

// Looking at the last entry of each list is enough because both ascend. Either list may reach
// further, hence the maximum.
std::int64_t PartRecord::RecordedEnd() const {
    std::int64_t end = 0;
    if (!doneBlocks.empty()) {
        const std::int64_t last = doneBlocks.back();
        end = (last - 1) * blockSize + BlockLength(last);
    }
    if (!begunBlocks.empty()) {
        const BegunBlock& last = begunBlocks.back();
        end = std::max(end, (last.number - 1) * blockSize + last.bytes);
    }
    return end;
}

// Merges the two ascending lists by block number and stops at the first gap. With size 10 and
// blocks of 4, block 2 done and 1 byte of block 3 begun give [4, 8) and then [4, 9).
RecordedExtent FirstRecordedExtent(const PartRecord& record) {
    // Done and begun blocks by number: a done block runs on into the next one, a begun
    // block ends the stretch where its bytes end.
    std::size_t done = 0;
    std::size_t begun = 0;
    std::optional<RecordedExtent> extent;
    std::int64_t expectedNext = 0;  // the block that would carry the stretch on
    while (done < record.doneBlocks.size() || begun < record.begunBlocks.size()) {
        const bool takeDone = begun == record.begunBlocks.size() ||
                              (done < record.doneBlocks.size() &&
                               record.doneBlocks[done] < record.begunBlocks[begun].number);
        // Only one index moves per round: the done one here, the begun one on the next statement,
        // since its entry is still needed there for the bytes.
        const std::int64_t number =
            takeDone ? record.doneBlocks[done++] : record.begunBlocks[begun].number;
        const std::int64_t bytes =
            takeDone ? record.BlockLength(number) : record.begunBlocks[begun++].bytes;
        const std::int64_t first = (number - 1) * record.blockSize;
        if (extent && number != expectedNext) {
            break;
        }
        if (!extent) {
            extent = RecordedExtent{first, first};
        }
        extent->end = first + bytes;
        if (!takeDone) {
            break;
        }
        expectedNext = number + 1;
    }
    return extent.value_or(RecordedExtent{});
}

bool IsSameRemoteFile(const PartRecord& record, const net::RemoteFileInfo& remote) {
    if (record.size != remote.size) {
        return false;
    }
    // A recorded ETag decides alone: if the server now sends none, the answer is no, even when the
    // dates agree.
    if (!record.etag.empty()) {
        return record.etag == remote.etag;
    }
    if (!record.lastModified.empty()) {
        return record.lastModified == remote.lastModified;
    }
    // A server that gave no validator before must not give one now either: then it is
    // another server, or the same one with another file.
    return remote.etag.empty() && remote.lastModified.empty();
}

// A weak ETag is passed over here though IsSameRemoteFile still compares it; with no date either,
// the result is empty.
std::string IfRangeValidator(const net::RemoteFileInfo& remote) {
    if (!remote.etag.empty() && !remote.etag.starts_with("W/")) {
        return remote.etag;
    }
    return remote.lastModified;
}

}  // namespace corvane::downloader
