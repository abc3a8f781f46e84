#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "form/form_model.h"

namespace corvane::app {

// How many rows of the two download lists (the video list and the feed list) stand in each
// state of their status cell.
struct DownloadCounts {
    // Empty, "他处下载中" (tried again later) or any word the scheduler would still claim.
    int waiting = 0;
    int downloading = 0;  // "下载中"
    int done = 0;         // "完成"
    // "雷同": not downloaded because a look-alike exists; its task file stays, so it is
    // neither done nor failed.
    int lookAlike = 0;
    int failed = 0;  // "失败"

    bool operator==(const DownloadCounts&) const = default;
};

// Adds one row whose status cell says `status`.
void CountStatus(DownloadCounts& counts, std::string_view status);

// The rows of both download lists as they stand now. Each row is read in one step; rows
// that go while counting are not counted.
DownloadCounts CountDownloadRows(const form::FormModel& form);

// What a running copy last said about itself in data/corvane.status.
struct StatusSnapshot {
    long processId = 0;
    std::time_t updated = 0;  // when the counts were written, seconds since the epoch
    DownloadCounts counts;
};

// data/corvane.status below the program folder.
std::filesystem::path StatusSnapshotPath(const std::filesystem::path& runFolder);

// The file's text: one "key=value" line each, stable keys for scripts to read.
std::string StatusSnapshotText(const StatusSnapshot& snapshot);

// Reads that text back; nothing when a key is missing or a value is no number.
std::optional<StatusSnapshot> ParseStatusSnapshot(std::string_view text);

// `moment` in the local time zone, as "2026-12-14 20:51:06".
std::string LocalTimeText(std::time_t moment);

}  // namespace corvane::app
