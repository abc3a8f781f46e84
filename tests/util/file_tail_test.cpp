// The end of a log, read from the end of the file.
#include "util/file_tail.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane::util {
namespace {

using Lines = std::vector<std::string>;

TEST(FileTail, LastLinesOfSmallFiles) {
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "corvane.log";
    const struct {
        std::string content;
        std::size_t count;
        Lines expected;
    } cases[] = {
        {"", 10, {}},
        {"一\n二\n三\n", 10, {"一", "二", "三"}},
        {"一\n二\n三\n", 2, {"二", "三"}},
        {"一\n二\n三", 2, {"二", "三"}},  // the last line not yet ended
        {"一\r\n二\r\n", 5, {"一", "二"}},
        {"一\n\n三\n", 2, {"", "三"}},
        {"\n", 3, {""}},
        {"一\n二\n", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(ReadLastLines(file, c.count), c.expected);
    }
    EXPECT_FALSE(ReadLastLines(dir.Path() / "missing.log", 10));
}

TEST(FileTail, ReadsBackOnlyAsFarAsTheLinesReach) {
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "corvane.log";
    {
        // Many lines of changing length, so that windows end inside lines.
        std::ofstream out(file, std::ios::binary);
        for (int line = 0; line < 50000; ++line) {
            out << line << ' ' << std::string(static_cast<std::size_t>(line % 97), 'x') << '\n';
        }
    }
    Lines expected;
    for (int line = 49990; line < 50000; ++line) {
        expected.push_back(std::to_string(line) + ' ' +
                           std::string(static_cast<std::size_t>(line % 97), 'x'));
    }
    EXPECT_EQ(ReadLastLines(file, 10), expected);
    // Far more than was read lies before the end: a file far too big to read whole
    // (sparse, so it costs no disk) still answers with its last lines.
    std::filesystem::resize_file(file, std::uintmax_t{1} << 40);
    std::ofstream(file, std::ios::binary | std::ios::app) << "\n最后一行\n";
    EXPECT_EQ(ReadLastLines(file, 1), Lines{"最后一行"});
}

TEST(FileTail, ALineLongerThanTheLimitIsCutToItsEnd) {
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "corvane.log";
    // The 16 bytes read include the line break that ends it.
    std::ofstream(file, std::ios::binary) << "first\n" << std::string(100, 'a') << "end\n";
    EXPECT_EQ(ReadLastLines(file, 2, 16), Lines{std::string(12, 'a') + "end"});
}

}  // namespace
}  // namespace corvane::util
