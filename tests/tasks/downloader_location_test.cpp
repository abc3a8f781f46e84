/*
 * Checks which path DownloaderPath gives for youtube.exe, from the run folder and the folder of
 * the running program. Each case builds its own temporary tree, so no file carries over to the
 * next. The result is compared as a path, and in two of the checks nothing exists there.
 */
#include "tasks/downloader_location.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane::tasks {
namespace {

// An installed layout (prefix/bin holding the program, prefix/libexec/corvane the tool)
// beside a separate run folder, with either downloader present or not.
TEST(DownloaderLocation, RunFolderCopyWinsOverInstalledCopy) {
    struct Case {
        bool inRunFolder;
        bool installed;
        const char* expected;  // "run" or "installed"
    };
    const Case cases[] = {
        {true, true, "run"},
        {true, false, "run"},
        {false, true, "installed"},
        // Nothing anywhere: the file a user can put in place is what gets reported missing.
        {false, false, "run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "in run folder " << c.inRunFolder << ", installed " << c.installed);
        test_support::TempDir root;
        const auto prefix = root.Path() / "prefix";
        const auto runFolder = root.Path() / "run";
        std::filesystem::create_directories(prefix / "bin");
        // The installed copy is found from prefix/bin, the second argument below, by way of its
        // sibling libexec/corvane.
        std::filesystem::create_directories(prefix / "libexec" / "corvane");
        std::filesystem::create_directories(runFolder / "bin");
        const auto own = runFolder / "bin" / "youtube.exe";
        const auto installed = prefix / "libexec" / "corvane" / "youtube.exe";
        if (c.inRunFolder) {
            std::ofstream(own) << "tool";
        }
        if (c.installed) {
            std::ofstream(installed) << "tool";
        }
        // Wrapped in std::string because == on two char pointers would compare addresses, not
        // text.
        const auto expected = std::string(c.expected) == "run" ? own : installed;
        EXPECT_EQ(DownloaderPath(runFolder, prefix / "bin"), expected);
    }
}

TEST(DownloaderLocation, FolderNamedLikeTheToolIsNoDownloader) {
    test_support::TempDir root;
    const auto prefix = root.Path() / "prefix";
    const auto runFolder = root.Path() / "run";
    // A directory takes the place of the preferred copy. A bare existence test would accept it and
    // return the run folder's path.
    std::filesystem::create_directories(runFolder / "bin" / "youtube.exe");
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "libexec" / "corvane");
    std::ofstream(prefix / "libexec" / "corvane" / "youtube.exe") << "tool";
    EXPECT_EQ(DownloaderPath(runFolder, prefix / "bin"),
              prefix / "libexec" / "corvane" / "youtube.exe");
}

TEST(DownloaderLocation, UnknownExecutableFolderFallsBackToRunFolder) {
    test_support::TempDir root;
    // An empty path stands for the unknown folder. No file is created, so the run folder's path
    // comes back for a missing file.
    EXPECT_EQ(DownloaderPath(root.Path(), {}), root.Path() / "bin" / "youtube.exe");
}

}  // namespace
}  // namespace corvane::tasks
