#include "tools/youtube/part_record.h"

#include <algorithm>
#include <charconv>

namespace corvane::downloader {

namespace {

constexpr std::string_view kFirstLine = "corvane part record 1";

// "1-3,5" for blocks 1, 2, 3 and 5.
std::string FormatBlocks(const std::vector<std::int64_t>& blocks) {
    std::string text;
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

bool ParseNumber(std::string_view text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool ParseBlocks(std::string_view text, std::int64_t blockCount,
                 std::vector<std::int64_t>& blocks) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t dash = item.find('-');
        std::int64_t first = 0;
        std::int64_t last = 0;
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

// Header values never hold line ends, but a record must stay one field a line whatever a
// server sends.
std::string OneLine(std::string_view value) {
    std::string line(value);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

}  // namespace

std::string FormatPartRecord(const PartRecord& record) {
    std::string text(kFirstLine);
    text += "\nsize " + std::to_string(record.size);
    text += "\nblock-size " + std::to_string(record.blockSize);
    text += "\netag " + OneLine(record.etag);
    text += "\nlast-modified " + OneLine(record.lastModified);
    text += "\ndone " + FormatBlocks(record.doneBlocks);
    text += "\nend\n";
    return text;
}

std::optional<PartRecord> ParsePartRecord(std::string_view text) {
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
    if (lines.size() != 7 || lines[0] != kFirstLine || lines[6] != "end") {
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
    return record;
}

bool IsSameRemoteFile(const PartRecord& record, const net::RemoteFileInfo& remote) {
    if (record.size != remote.size) {
        return false;
    }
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

std::string IfRangeValidator(const net::RemoteFileInfo& remote) {
    if (!remote.etag.empty() && !remote.etag.starts_with("W/")) {
        return remote.etag;
    }
    return remote.lastModified;
}

}  // namespace corvane::downloader
