/*
 * Checks that OpenStdioFile opens a file whose name is not ASCII, and that a failed open gives a
 * null handle with the reason in errno.
 */
#include "platform/stdio_file.h"

#include <cerrno>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

TEST(StdioFile, OpensAnyNameAndRefusesWithTheReasonInErrno) {
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "西瓜作者信息.csv";
    {
        // The inner scope closes the file, which flushes the buffered text before it is read back.
        const StdioFile out = OpenStdioFile(file, "wb");
        ASSERT_TRUE(out);
        ASSERT_EQ(std::fputs("作者", out.get()), 1);
    }
    EXPECT_EQ(test_support::ReadFile(file), "作者");

    struct Case {
        std::filesystem::path path;
        const char* mode;
        int expected;
    };
    for (const Case& c :
         {Case{file / "below", "wb", ENOTDIR}, Case{dir.Path() / "missing", "rb", ENOENT},
          Case{dir.Path(), "wb", EISDIR}}) {
        SCOPED_TRACE(c.path.string());
        // Cleared so that the previous case's error cannot pass for this one's.
        errno = 0;
        EXPECT_FALSE(OpenStdioFile(c.path, c.mode));
        EXPECT_EQ(errno, c.expected);
    }
}

}  // namespace
}  // namespace corvane::platform
