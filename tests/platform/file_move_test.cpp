// MoveFileWithoutReplacing: a taken name is never replaced, within a file system and across
// two, and every refusal leaves the file where it was and says why.
#include "platform/file_move.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

using test_support::ReadFile;

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A folder on the memory file system, which the temporary folder is not on where
// /dev/shm is a file system of its own.
class SharedMemoryDir {
public:
    SharedMemoryDir() {
        std::error_code error;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            std::filesystem::path candidate = "/dev/shm/corvane-move-" +
                                              std::to_string(::getpid()) + "-" +
                                              std::to_string(attempt);
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate;
            }
        }
    }
    ~SharedMemoryDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    SharedMemoryDir(const SharedMemoryDir&) = delete;
    SharedMemoryDir& operator=(const SharedMemoryDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

bool OnOneFileSystem(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev;
}

// Every case moves "source" in `from` to `to`, on one file system and then across two.
void CheckMoves(const std::filesystem::path& fromFolder, const std::filesystem::path& toFolder) {
    const auto source = fromFolder / "source.mp4";
    const auto plain = toFolder / "plain";
    WriteText(plain, "plain");
    struct Case {
        std::filesystem::path to;
        bool sourceThere;
        std::errc expected;  // std::errc() for a move
    };
    const std::vector<Case> cases = {
        {plain, true, std::errc::file_exists},
        {plain / "below.mp4", true, std::errc::not_a_directory},
        {toFolder / "no" / "folder.mp4", true, std::errc::no_such_file_or_directory},
        {toFolder / "free.mp4", false, std::errc::no_such_file_or_directory},
        {toFolder / "free.mp4", true, std::errc()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.string());
        std::filesystem::remove(source);
        if (c.sourceThere) {
            WriteText(source, "moved bytes");
        }
        const std::error_code error = MoveFileWithoutReplacing(source, c.to);
        EXPECT_EQ(error, c.expected) << error.message();
        if (error) {
            EXPECT_EQ(std::filesystem::exists(source), c.sourceThere);
        } else {
            EXPECT_FALSE(std::filesystem::exists(source));
            EXPECT_EQ(ReadFile(c.to), "moved bytes");
        }
    }
    EXPECT_EQ(ReadFile(plain), "plain");
    // Nothing is left beside the target: neither a copy in flight nor a second name.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(toFolder)) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2);
}

TEST(FileMove, WithinOneFileSystem) {
    test_support::TempDir dir;
    std::filesystem::create_directory(dir.Path() / "from");
    std::filesystem::create_directory(dir.Path() / "to");
    CheckMoves(dir.Path() / "from", dir.Path() / "to");
}

TEST(FileMove, AcrossFileSystems) {
    test_support::TempDir dir;
    SharedMemoryDir other;
    if (other.Path().empty() || OnOneFileSystem(dir.Path(), other.Path())) {
        GTEST_SKIP() << "/dev/shm is not a file system apart from the temporary folder";
    }
    CheckMoves(dir.Path(), other.Path());
}

}  // namespace
}  // namespace corvane::platform
