/*
 * Pins both directions of progress text: downloader output lines parsed into byte counts and a
 * bytes-per-second rate, and such figures formatted for display. In both, a total of zero stands
 * for an unknown size.
 */
#include "tasks/download_progress.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::tasks {
namespace {

TEST(DownloadProgress, ReadsTheDownloadersProgressLinesAndNothingElse) {
    struct Case {
        std::string line;
        std::optional<DownloadProgress> expected;
    };
    // The MiB/s figure is multiplied by 1048576. A percentage needs a nonzero total beside it, and
    // a negative, nan or absent speed rejects the whole line.
    const std::vector<Case> cases = {
        {"  42.5%  1234567/2900000 bytes  3.21 MiB/s",
         DownloadProgress{1234567, 2900000, 3.21 * 1048576}},
        {" 100.0%  2900000/2900000 bytes  0.00 MiB/s", DownloadProgress{2900000, 2900000, 0}},
        {"1234567 bytes  0.50 MiB/s", DownloadProgress{1234567, 0, 0.5 * 1048576}},
        {"youtube.exe: HTTP status 404", std::nullopt},
        {"", std::nullopt},
        {"  42.5%  1234567/0 bytes  3.21 MiB/s", std::nullopt},
        {"  42.5%  1234567 bytes  3.21 MiB/s", std::nullopt},
        {"  42.5%  12/100 bytes  -1.00 MiB/s", std::nullopt},
        {"  42.5%  12/100 bytes  nan MiB/s", std::nullopt},
        {"  42.5%  12/100 bytes", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DownloadProgress> got = ParseProgressLine(c.line);
        // ASSERT ends the test on a mismatch, so c.expected holds a value whenever got does.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.line;
        if (got) {
            EXPECT_EQ(got->done, c.expected->done) << c.line;
            EXPECT_EQ(got->total, c.expected->total) << c.line;
            EXPECT_NEAR(got->bytesPerSecond, c.expected->bytesPerSecond, 1) << c.line;
        }
    }
}

TEST(DownloadProgress, ShowsBothSizesInTheTotalsUnit) {
    const double mib = 1048576;
    // 12687769 / 1048576 is just under 12.1, so the size must be rounded; cutting it would show
    // 12.0.
    EXPECT_EQ(ProgressText({12687769, 33869005, 4.2 * mib}), "37.5%  12.1/32.3 MB  4.2 MB/s");
    EXPECT_EQ(ProgressText({512 * 1024 * 1024LL, 2LL * 1024 * 1024 * 1024, 300 * 1024}),
              "25.0%  0.50/2.00 GB  300 KB/s");
    // With no total, the percentage and the slash are left out.
    EXPECT_EQ(ProgressText({700, 0, 0}), "700 B  0 KB/s");
    EXPECT_EQ(SizeText(900), "900 B");
    EXPECT_EQ(SizeText(1536 * 1024), "1.5 MB");
    EXPECT_EQ(SizeText(5000), "5 KB");
}

}  // namespace
}  // namespace corvane::tasks
