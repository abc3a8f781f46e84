#include "util/rotating_log_file.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane::util {
namespace {

using test_support::ReadFile;

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string Numbered(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "line %04d\n", n);  // 10 bytes
    return text;
}

TEST(RotatingLogFile, KeepsFiveOldFilesInOrderAndDropsTheOldest) {
    test_support::TempDir folder;
    const std::filesystem::path file = folder.Path() / "logs" / "corvane.log";
    RotatingLogFile log(file, 95, 5);  // nine 10-byte lines a file
    // Batches of uneven sizes, so rotations fall inside a batch as well as between them.
    int next = 0;
    for (int batchSize : {1, 4, 13, 2, 30, 7, 1, 19}) {
        std::vector<std::string> batch;
        for (int i = 0; i < batchSize; ++i) {
            batch.push_back(Numbered(next++));
        }
        ASSERT_EQ(log.Append(batch), "");
    }
    ASSERT_FALSE(std::filesystem::exists(RotatedLogFile(file, 6)));
    std::string all;
    for (int number = 5; number >= 0; --number) {
        const std::filesystem::path part = number == 0 ? file : RotatedLogFile(file, number);
        const std::string text = ReadFile(part);
        EXPECT_LE(text.size(), 95u) << part;
        if (number > 0) {
            EXPECT_EQ(text.size(), 90u) << part;  // every old file was filled up to the limit
        }
        all += text;
    }
    // What is kept is the newest lines, whole and in order; only the oldest went.
    std::string expected;
    for (int n = next - static_cast<int>(all.size() / 10); n < next; ++n) {
        expected += Numbered(n);
    }
    EXPECT_EQ(all, expected);
    EXPECT_GT(all.size(), 5u * 90u);
}

TEST(RotatingLogFile, ALaterRunAppendsAndRotatesAFileAlreadyAtTheLimit) {
    struct Case {
        std::string existing;
        std::string current;  // after one more line
        std::string first;    // corvane.log.1 afterwards
        std::string second;   // corvane.log.2 afterwards
    };
    const std::string full(100, 'x');
    for (const Case& c :
         {Case{"old\n", "old\nnew\n", "older\n", ""}, Case{full, "new\n", full, "older\n"},
          Case{full + "more\n", "new\n", full + "more\n", "older\n"}}) {
        test_support::TempDir folder;
        const std::filesystem::path file = folder.Path() / "corvane.log";
        WriteText(file, c.existing);
        WriteText(RotatedLogFile(file, 1), "older\n");
        RotatingLogFile log(file, 100, 5);
        ASSERT_EQ(log.Append(std::vector<std::string>{"new\n"}), "");
        EXPECT_EQ(ReadFile(file), c.current) << c.existing.size();
        EXPECT_EQ(ReadFile(RotatedLogFile(file, 1)), c.first) << c.existing.size();
        EXPECT_EQ(ReadFile(RotatedLogFile(file, 2)), c.second) << c.existing.size();
    }
}

TEST(RotatingLogFile, AFolderThatCannotBeMadeIsAProblemUntilItCan) {
    test_support::TempDir folder;
    const std::filesystem::path blocker = folder.Path() / "logs";
    WriteText(blocker, "a file where the folder belongs");
    RotatingLogFile log(blocker / "corvane.log", 100, 5);
    EXPECT_NE(log.Append(std::vector<std::string>{"lost\n"}), "");
    std::filesystem::remove(blocker);
    EXPECT_EQ(log.Append(std::vector<std::string>{"kept\n"}), "");
    EXPECT_EQ(ReadFile(blocker / "corvane.log"), "kept\n");

    // A program folder that is gone is not made again just for its log.
    RotatingLogFile orphan(folder.Path() / "gone" / "logs" / "corvane.log", 100, 5);
    EXPECT_NE(orphan.Append(std::vector<std::string>{"lost\n"}), "");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "gone"));
}

}  // namespace
}  // namespace corvane::util
