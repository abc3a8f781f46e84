/*
 * Runs MoveWithoutReplacing and MoveToFreeName on small text files in a temporary folder and
 * compares both the reported result and the bytes on disk afterwards. A move that is refused or
 * fails must leave its source, and any file already at the target, as they were.
 */
#include "tasks/file_moves.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/tasks/engine_test_support.h"

namespace corvane::tasks {
namespace {

using testing::ReadFile;
using testing::WriteFile;

TEST(FileMoves, NeverReplacesAnExistingFile) {
    test_support::TempDir dir;
    const auto from = dir.Path() / "bin" / "1.mp4";
    const auto to = dir.Path() / "down" / "标题.mp4";
    WriteFile(from, "new");
    WriteFile(to, "old");
    EXPECT_EQ(MoveWithoutReplacing(from, to), MoveOutcome::kTargetExists);
    EXPECT_EQ(ReadFile(to), "old");
    EXPECT_EQ(ReadFile(from), "new");

    // With the target gone the same call succeeds, so the refusal above came from the existing
    // file alone.
    std::filesystem::remove(to);
    EXPECT_EQ(MoveWithoutReplacing(from, to), MoveOutcome::kMoved);
    EXPECT_EQ(ReadFile(to), "new");
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(MoveWithoutReplacing(from, to), MoveOutcome::kFailed);  // nothing to move
}

TEST(FileMoves, TakenNamesGetTheNextFreeNumber) {
    test_support::TempDir dir;
    const auto to = dir.Path() / "标题.mp4";
    WriteFile(to, "first");
    WriteFile(dir.Path() / "标题 (2).mp4", "second");
    WriteFile(dir.Path() / "in.mp4", "third");
    const auto moved = MoveToFreeName(dir.Path() / "in.mp4", to);
    ASSERT_TRUE(moved.has_value());
    // The plain name and "(2)" are taken, so numbering, which begins at 2, lands on 3.
    EXPECT_EQ(*moved, dir.Path() / "标题 (3).mp4");
    EXPECT_EQ(ReadFile(*moved), "third");
    EXPECT_EQ(ReadFile(to), "first");

    EXPECT_FALSE(MoveToFreeName(dir.Path() / "missing.mp4", to).has_value());
    WriteFile(dir.Path() / "x.mp4", "x");
    // The folder "no" is absent: the move must fail without creating it or losing the source.
    EXPECT_FALSE(MoveToFreeName(dir.Path() / "x.mp4", dir.Path() / "no" / "folder.mp4"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "x.mp4"));
}

}  // namespace
}  // namespace corvane::tasks
