// DiskFile and SyncFolder: what each way of opening does to a file that is there, and
// that every refusal of the system comes back as an error code. Refusals are made in ways
// that hold for any user, root included, whom permissions do not stop: a path below a
// regular file (ENOTDIR), /dev/full (a disk that is always full), a file never opened.
#include "platform/disk_file.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

using test_support::ReadFile;

constexpr const char* kFullDisk = "/dev/full";

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(DiskFile, EachWayOfOpeningTreatsAnExistingFileAsItSays) {
    struct Case {
        FileOpening how;
        bool existing;
        std::string expected;  // after writing "new" at the start (or the end when appending)
    };
    const std::vector<Case> cases = {
        {FileOpening::kCreateNew, false, "new"},     {FileOpening::kCreateOrEmpty, true, "new"},
        {FileOpening::kCreateOrEmpty, false, "new"}, {FileOpening::kCreateOrKeep, true, "newest"},
        {FileOpening::kCreateOrKeep, false, "new"},  {FileOpening::kExisting, true, "newest"},
        {FileOpening::kAppend, true, "oldestnew"},   {FileOpening::kAppend, false, "new"},
        {FileOpening::kAppendEmptied, true, "new"},
    };
    test_support::TempDir dir;
    int number = 0;
    for (const Case& c : cases) {
        const auto file = dir.Path() / std::to_string(++number);
        SCOPED_TRACE(number);
        if (c.existing) {
            WriteText(file, "oldest");
        }
        DiskFile opened;
        ASSERT_FALSE(opened.Open(file, c.how));
        ASSERT_TRUE(opened.IsOpen());
        std::uint64_t written = 0;
        EXPECT_FALSE(opened.Write("new", &written));
        EXPECT_EQ(written, 3u);
        std::uint64_t size = 0;
        EXPECT_FALSE(opened.Size(size));
        EXPECT_EQ(size, c.expected.size());
        EXPECT_FALSE(opened.Close());
        EXPECT_FALSE(opened.IsOpen());
        EXPECT_EQ(ReadFile(file), c.expected);
    }
}

TEST(DiskFile, RefusedOpensComeBackAsTheirReason) {
    test_support::TempDir dir;
    const auto plain = dir.Path() / "plain";
    WriteText(plain, "x");
    struct Case {
        std::filesystem::path path;
        FileOpening how;
        std::errc expected;
    };
    const std::vector<Case> cases = {
        {plain / "below", FileOpening::kCreateNew, std::errc::not_a_directory},
        {plain / "below", FileOpening::kCreateOrEmpty, std::errc::not_a_directory},
        {plain / "below", FileOpening::kCreateOrKeep, std::errc::not_a_directory},
        {plain / "below", FileOpening::kAppend, std::errc::not_a_directory},
        {plain / "below", FileOpening::kAppendEmptied, std::errc::not_a_directory},
        {plain, FileOpening::kCreateNew, std::errc::file_exists},
        {dir.Path() / "missing", FileOpening::kExisting, std::errc::no_such_file_or_directory},
        {dir.Path() / "no" / "folder", FileOpening::kCreateOrKeep,
         std::errc::no_such_file_or_directory},
        {dir.Path(), FileOpening::kCreateOrKeep, std::errc::is_a_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + " " + std::to_string(static_cast<int>(c.how)));
        DiskFile file;
        EXPECT_EQ(file.Open(c.path, c.how), c.expected);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadFile(plain), "x");  // kCreateNew left the file that was there alone
}

TEST(DiskFile, AFullDiskRefusesEveryWriteAndFlush) {
    for (FileOpening how : {FileOpening::kExisting, FileOpening::kAppend}) {
        DiskFile full;
        ASSERT_FALSE(full.Open(kFullDisk, how));
        std::uint64_t written = 0;
        EXPECT_EQ(full.Write("bytes", &written), std::errc::no_space_on_device);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(full.WriteAt(4096, "bytes"), std::errc::no_space_on_device);
        // A device, not a file: it can be neither flushed nor sized, and says so.
        EXPECT_TRUE(full.Sync());
        EXPECT_TRUE(full.SyncData());
        EXPECT_TRUE(full.Resize(10));
        EXPECT_EQ(full.Resize(-1), std::errc::invalid_argument);
    }
}

TEST(DiskFile, AFileNeverOpenedRefusesEverythingButClosing) {
    DiskFile none;
    std::uint64_t size = 7;
    EXPECT_EQ(none.Write("x"), std::errc::bad_file_descriptor);
    EXPECT_EQ(none.WriteAt(0, "x"), std::errc::bad_file_descriptor);
    EXPECT_EQ(none.Resize(1), std::errc::bad_file_descriptor);
    EXPECT_EQ(none.Size(size), std::errc::bad_file_descriptor);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(none.Sync(), std::errc::bad_file_descriptor);
    EXPECT_EQ(none.SyncData(), std::errc::bad_file_descriptor);
    EXPECT_EQ(none.TryLock(), LockAttempt::kFailed);
    EXPECT_FALSE(none.IsAt("/"));
    EXPECT_FALSE(none.Close());
}

TEST(DiskFile, WritesAtPositionsIntoAFileSizedFirst) {
    test_support::TempDir dir;
    const auto path = dir.Path() / "target";
    DiskFile file;
    ASSERT_FALSE(file.Open(path, FileOpening::kCreateOrEmpty));
    ASSERT_FALSE(file.Resize(10));
    ASSERT_FALSE(file.WriteAt(6, "tail"));
    ASSERT_FALSE(file.WriteAt(0, "he"));
    ASSERT_FALSE(file.Sync());
    ASSERT_FALSE(file.SyncData());
    ASSERT_FALSE(file.Close());
    EXPECT_EQ(ReadFile(path), std::string("he\0\0\0\0tail", 10));
}

TEST(DiskFile, OneOpenHoldsTheLockUntilItCloses) {
    test_support::TempDir dir;
    const auto path = dir.Path() / "v.lock";
    DiskFile first;
    DiskFile second;
    ASSERT_FALSE(first.Open(path, FileOpening::kCreateOrKeep));
    ASSERT_FALSE(second.Open(path, FileOpening::kExisting));
    EXPECT_EQ(first.TryLock(), LockAttempt::kLocked);
    EXPECT_EQ(second.TryLock(), LockAttempt::kHeldElsewhere);
    // The refused open holds no half of the lock: once the first lets go it is free.
    ASSERT_FALSE(first.Close());
    EXPECT_EQ(second.TryLock(), LockAttempt::kLocked);

    // A lock is on the open file, not on the name: the name may go or name another file.
    EXPECT_TRUE(second.IsAt(path));
    std::filesystem::remove(path);
    EXPECT_FALSE(second.IsAt(path));
    WriteText(path, "");
    EXPECT_FALSE(second.IsAt(path));
}

TEST(DiskFile, ALookAtTheLockSeesItsHolderAndLeavesItFree) {
    test_support::TempDir dir;
    const auto path = dir.Path() / "corvane.lock";
    EXPECT_EQ(LookAtLock(path), LockLook::kMissing);
    EXPECT_EQ(LookAtLock(dir.Path() / "not-a-folder" / "x.lock"), LockLook::kMissing);
    WriteText(dir.Path() / "not-a-folder", "");
    EXPECT_EQ(LookAtLock(dir.Path() / "not-a-folder" / "x.lock"), LockLook::kFailed);  // ENOTDIR
    DiskFile holder;
    ASSERT_FALSE(holder.Open(path, FileOpening::kCreateOrKeep));
    EXPECT_EQ(LookAtLock(path), LockLook::kFree);
    // Looking left it free to take.
    ASSERT_EQ(holder.TryLock(), LockAttempt::kLocked);
    EXPECT_EQ(LookAtLock(path), LockLook::kHeldElsewhere);
    ASSERT_FALSE(holder.Close());
    EXPECT_EQ(LookAtLock(path), LockLook::kFree);
}

TEST(SyncFolder, FlushesAFolderAndRefusesAnythingElse) {
    test_support::TempDir dir;
    const auto plain = dir.Path() / "plain";
    WriteText(plain, "x");
    EXPECT_FALSE(SyncFolder(dir.Path()));
    EXPECT_EQ(SyncFolder(plain), std::errc::not_a_directory);
    EXPECT_EQ(SyncFolder(plain / "below"), std::errc::not_a_directory);
    EXPECT_EQ(SyncFolder(dir.Path() / "missing"), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace corvane::platform
