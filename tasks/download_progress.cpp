/*
 * Turns a downloader's progress line into numbers, and numbers into the short text of a list row.
 * Parsing shrinks a string view from the front with each number or word taken, so the order of the
 * takes is the grammar of the line. Formatting divides by powers of 1024 though the labels read
 * KB, MB and GB. No state is kept between calls.
 */
#include "tasks/download_progress.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace corvane::tasks {

namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Reads a number at the start of `text` (after blanks) and moves past it.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& number) {
    // from_chars accepts no leading blanks, so they have to go first; they stay consumed even when
    // no number follows.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool TakeWord(std::string_view& text, std::string_view word) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    if (!text.starts_with(word)) {
        return false;
    }
    text.remove_prefix(word.size());
    return true;
}

std::string Format(const char* pattern, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

struct SizeUnit {
    double bytes;
    const char* label;
    const char* pattern;
};

// The unit is chosen before rounding: 1048575 bytes is still below kMiB and prints as "1024 KB".
SizeUnit UnitOf(std::int64_t bytes) {
    const auto size = static_cast<double>(bytes);
    if (size >= kGiB) {
        return {kGiB, "GB", "%.2f"};
    }
    if (size >= kMiB) {
        return {kMiB, "MB", "%.1f"};
    }
    if (size >= kKiB) {
        return {kKiB, "KB", "%.0f"};
    }
    return {1.0, "B", "%.0f"};
}

std::string Scaled(std::int64_t bytes, const SizeUnit& unit) {
    return Format(unit.pattern, static_cast<double>(bytes) / unit.bytes);
}

}  // namespace

std::optional<DownloadProgress> ParseProgressLine(std::string_view line) {
    DownloadProgress progress;
    double percent = 0;
    std::string_view rest = line;
    // A second view, so a failed try for the percent form leaves `rest` at the line's start: in
    // "1234567 bytes" the number is first read as a percent, finds no "%", and is read again as
    // `done`.
    std::string_view withPercent = line;
    if (TakeNumber(withPercent, percent) && TakeWord(withPercent, "%")) {
        if (!TakeNumber(withPercent, progress.done) || !TakeWord(withPercent, "/") ||
            !TakeNumber(withPercent, progress.total) || progress.total <= 0) {
            return std::nullopt;
        }
        rest = withPercent;
    } else if (!TakeNumber(rest, progress.done)) {
        return std::nullopt;
    }
    double mebibytesPerSecond = 0;
    // from_chars also reads "inf" and "nan", and a NaN would pass the `< 0` test, hence isfinite.
    // Text after "MiB/s" is ignored.
    if (!TakeWord(rest, "bytes") || !TakeNumber(rest, mebibytesPerSecond) ||
        !TakeWord(rest, "MiB/s") || progress.done < 0 || !std::isfinite(mebibytesPerSecond) ||
        mebibytesPerSecond < 0) {
        return std::nullopt;
    }
    progress.bytesPerSecond = mebibytesPerSecond * kMiB;
    return progress;
}

std::string ProgressText(const DownloadProgress& progress) {
    std::string text;
    if (progress.total > 0) {
        const double percent =
            100.0 * static_cast<double>(progress.done) / static_cast<double>(progress.total);
        // Both sizes in the total's unit: "12.1/32.3 MB", never "12.1 MB/1.20 GB".
        const SizeUnit unit = UnitOf(progress.total);
        // With 1572864 of 3145728 bytes this gives "50.0%  1.5/3.0 MB".
        text = Format("%.1f%%", percent) + "  " + Scaled(progress.done, unit) + "/" +
               Scaled(progress.total, unit) + " " + unit.label;
    } else {
        text = SizeText(progress.done);
    }
    return text + "  " + SpeedText(progress.bytesPerSecond);
}

std::string SizeText(std::int64_t bytes) {
    const SizeUnit unit = UnitOf(bytes);
    return Scaled(bytes, unit) + " " + unit.label;
}

std::string SpeedText(double bytesPerSecond) {
    // Slower speeds are rounded to whole KB, so 500 bytes per second shows as "0 KB/s".
    if (bytesPerSecond >= kMiB) {
        return Format("%.1f MB/s", bytesPerSecond / kMiB);
    }
    return Format("%.0f KB/s", bytesPerSecond / kKiB);
}

}  // namespace corvane::tasks
