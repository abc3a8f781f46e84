// MoveToTrash puts files into a trash of the suite's own: the data home is pointed at a
// temporary folder before GIO first reads it, so no user's trash is touched.
#include "platform/trash.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

using test_support::ReadFile;

const std::filesystem::path& DataHome() {
    static test_support::TempDir dataHome("corvane-platform-trash");
    return dataHome.Path();
}

const bool kTrashHomeSet = [] { return ::setenv("XDG_DATA_HOME", DataHome().c_str(), 1) == 0; }();

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(Trash, TakesAFileTheUserCanTakeBack) {
    ASSERT_TRUE(kTrashHomeSet);
    test_support::TempDir dir;
    const auto file = dir.Path() / "视频.mp4";
    WriteText(file, "bytes");
    EXPECT_EQ(MoveToTrash(file), "");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ReadFile(DataHome() / "Trash" / "files" / "视频.mp4"), "bytes");
}

TEST(Trash, ARefusalSaysWhyAndLeavesTheFile) {
    ASSERT_TRUE(kTrashHomeSet);
    test_support::TempDir dir;
    EXPECT_NE(MoveToTrash(dir.Path() / "missing.mp4"), "");

    // A plain file where the trash folder would be: the trash cannot take anything.
    std::error_code error;
    std::filesystem::remove_all(DataHome() / "Trash", error);
    WriteText(DataHome() / "Trash", "not a folder");
    const auto file = dir.Path() / "kept.mp4";
    WriteText(file, "kept");
    EXPECT_NE(MoveToTrash(file), "");
    EXPECT_EQ(ReadFile(file), "kept");
    std::filesystem::remove(DataHome() / "Trash", error);
}

}  // namespace
}  // namespace corvane::platform
