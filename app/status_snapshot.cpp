/*
 * Counts the rows of the download lists by their status and converts those counts, with a process
 * id and a time, to and from a "key=value" text. CountDownloadRows passes each status cell to
 * CountStatus; StatusSnapshotText writes the result and ParseStatusSnapshot reads it back. Both
 * directions go through kCountKeys, so a key added there is written and also required when
 * reading. The text functions work on strings and leave reading and writing the file to their
 * callers.
 */
#include "app/status_snapshot.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "platform/local_time.h"

namespace corvane::app {

namespace {

namespace columns = form::download_columns;
namespace status = form::download_status;

// The keys of the file, each with where its number lives.
using CountField = int DownloadCounts::*;
// The order here is the order of the lines in the text and gives each key its bit in
// ParseStatusSnapshot. A renamed key makes texts written under the old name unreadable.
constexpr std::array<std::pair<std::string_view, CountField>, 5> kCountKeys = {{
    {"waiting", &DownloadCounts::waiting},
    {"downloading", &DownloadCounts::downloading},
    {"done", &DownloadCounts::done},
    {"look_alike", &DownloadCounts::lookAlike},
    {"failed", &DownloadCounts::failed},
}};

// The whole text must be the number: "12" passes, while "", " 12", "+12", "12x" and a value too
// large for `Number` fail.
template <typename Number>
bool ReadNumber(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Each call raises exactly one count, so the five counts add up to the number of rows passed in.
void CountStatus(DownloadCounts& counts, std::string_view cell) {
    if (cell == status::kDownloading) {
        ++counts.downloading;
    } else if (cell == status::kDone) {
        ++counts.done;
    } else if (cell == status::kLookAlike) {
        ++counts.lookAlike;
    } else if (cell == status::kFailed) {
        ++counts.failed;
    } else {
        ++counts.waiting;
    }
}

DownloadCounts CountDownloadRows(const form::FormModel& form) {
    DownloadCounts counts;
    for (form::ControlName list : {form::controls::kDownloadList, form::controls::kFeedList}) {
        const std::size_t rows = form.RowCount(list);
        // Only the status cell is read: the tray asks every second, and a list may hold
        // thousands of rows.
        for (std::size_t row = 0; row < rows; ++row) {
            const std::string cell = form.Cell(list, row, columns::kStatus);
            // An empty cell can be a waiting row or a row that is gone, so the row count is asked
            // again only then. If a list of 5 rows is cleared before row 3 is read, the loop ends
            // there instead of adding two waiting rows. The break leaves this list only; the next
            // one is still counted.
            if (cell.empty() && row >= form.RowCount(list)) {
                break;  // the list got shorter meanwhile
            }
            CountStatus(counts, cell);
        }
    }
    return counts;
}

std::filesystem::path StatusSnapshotPath(const std::filesystem::path& runFolder) {
    return runFolder / "data" / "corvane.status";
}

std::string StatusSnapshotText(const StatusSnapshot& snapshot) {
    std::string text = "pid=" + std::to_string(snapshot.processId) + "\n";
    // time_t differs between platforms, so it is written, and later parsed, as a 64-bit integer.
    text += "updated=" + std::to_string(static_cast<std::int64_t>(snapshot.updated)) + "\n";
    // For a person reading the file; scripts take the number above.
    text += "updated_local=" + LocalTimeText(snapshot.updated) + "\n";
    for (const auto& [key, field] : kCountKeys) {
        text += std::string(key) + "=" + std::to_string(snapshot.counts.*field) + "\n";
    }
    return text;
}

// Lines without "=" and unknown keys, such as "updated_local", are passed over, while a bad number
// under a known key rejects the whole text. When a key is repeated, the last value stands.
std::optional<StatusSnapshot> ParseStatusSnapshot(std::string_view text) {
    StatusSnapshot snapshot;
    bool hasProcess = false;
    bool hasUpdated = false;
    unsigned countsRead = 0;  // one bit per key of kCountKeys
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without "\n" is read too: `end` is then npos and substr takes all that is
        // left.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Without this a text with CRLF line ends would fail, since ReadNumber refuses "12\r".
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "pid") {
            hasProcess = ReadNumber(value, snapshot.processId);
            if (!hasProcess) {
                return std::nullopt;
            }
        } else if (key == "updated") {
            std::int64_t seconds = 0;
            hasUpdated = ReadNumber(value, seconds);
            if (!hasUpdated) {
                return std::nullopt;
            }
            snapshot.updated = static_cast<std::time_t>(seconds);
        } else {
            for (std::size_t index = 0; index < kCountKeys.size(); ++index) {
                if (key == kCountKeys[index].first) {
                    if (!ReadNumber(value, snapshot.counts.*kCountKeys[index].second)) {
                        return std::nullopt;
                    }
                    countsRead |= 1u << index;
                }
            }
        }
    }
    // Five keys give (1 << 5) - 1 = 31, all five bits set. Were "done" (index 2) missing, the bits
    // would come to 27 and the text would be refused.
    if (!hasProcess || !hasUpdated || countsRead != (1u << kCountKeys.size()) - 1) {
        return std::nullopt;
    }
    return snapshot;
}

std::string LocalTimeText(std::time_t moment) {
    const std::tm local = platform::LocalTime(moment);
    char text[32] = {};
    // strftime returns 0 when the text does not fit, which yields an empty string; the usual form
    // takes 19 characters.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

}  // namespace corvane::app
