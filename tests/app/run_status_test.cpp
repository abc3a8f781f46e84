// corvane --status over a program folder: who runs it, how the tasks stand, the end of
// the log, and that asking changes nothing.
#include "app/run_status.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/program_start.h"
#include "app/status_snapshot.h"
#include "tests/support/temp_dir.h"
#include "util/file_lock.h"

namespace corvane::app {
namespace {

// The stream is a temporary, closed at the end of its statement, so the bytes are in the file when
// this returns. Missing parent folders are made first, and an existing file is replaced.
void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every file below `folder` with its content.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders get an entry as well, so a newly made empty folder would show as a difference.
        files[std::filesystem::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? test_support::ReadFile(entry.path()) : "<folder>";
    }
    return files;
}

struct Report {
    // Neither of the results the tests expect, 0 and 1, so a status that was never set cannot
    // pass.
    int status = -1;
    std::string out;
    std::string errors;
    // Matches a whole line, not a part of one: looking for a line ending in 3 does not find one
    // ending in 30. This needs a newline before the first line too, which Ask() adds.
    bool Has(std::string_view line) const {
        return out.find("\n" + std::string(line) + "\n") != std::string::npos;
    }
};

Report Ask(const std::filesystem::path& runFolder) {
    std::ostringstream out;
    std::ostringstream errors;
    Report report;
    report.status = ReportStatus(runFolder, out, errors);
    // The added newline lets Has() find the first line; a report that printed nothing is therefore
    // "\n", not an empty string.
    report.out = "\n" + out.str();
    report.errors = errors.str();
    return report;
}

TEST(RunStatus, AFolderInUseTellsItsHolderTasksSnapshotAndLogTail) {
    test_support::TempDir run{"corvane-run-status"};
    const std::filesystem::path& folder = run.Path();
    for (std::string_view id :
         {"6900000000000000001", "6900000000000000002", "6900000000000000003"}) {
        WriteFile(folder / "data" / "dai" / (std::string(id) + ".json"), "{}");
    }
    // Done, with its task file not yet removed; and done long ago.
    WriteFile(folder / "data" / "old" / "6900000000000000003.vesko", "");
    // A marker without a task file. Of the three tasks above only 0003 has a marker, so 3 - 1 = 2
    // are waiting, while the markers of 0003 and 0004 make 2 done.
    WriteFile(folder / "data" / "old" / "6900000000000000004.vesko", "");
    // What a killed write left behind is no task.
    WriteFile(folder / "data" / "dai" / "6900000000000000005.json.tmp-0123456789abcdef", "{");
    StatusSnapshot snapshot{::getpid(), 1'800'000'000, {}};
    // waiting and done differ on purpose from what the folder holds: the report must say 2 and 2,
    // counted from the files, not 1 and 7. The other three counts can come only from here.
    snapshot.counts = {.waiting = 1, .downloading = 1, .done = 7, .lookAlike = 2, .failed = 3};
    WriteFile(StatusSnapshotPath(folder), StatusSnapshotText(snapshot));
    std::string log;
    for (int line = 1; line <= 15; ++line) {
        log += "[2026-12-14 20:00:0" + std::to_string(line % 10) + "] 第" + std::to_string(line) +
               "行\n";
    }
    WriteFile(folder / "logs" / "corvane.log", log);
    // Held until the test ends, so the folder counts as in use during Ask().
    util::FileLock holder(RunLockPath(folder));
    ASSERT_TRUE(holder.RecordHolder());
    // Taken after the lock file was written, so that the comparison at the end sees only what
    // Ask() did.
    const auto before = Files(folder);

    const Report report = Ask(folder);
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.errors, "");
    EXPECT_TRUE(report.Has("Program folder:  " + folder.string())) << report.out;
    EXPECT_TRUE(report.Has("Running:         yes, process " + std::to_string(::getpid())))
        << report.out;
    // The expected time goes through LocalTimeText as well, so the test does not depend on the
    // machine's time zone.
    EXPECT_TRUE(report.Has("Status snapshot: " + LocalTimeText(1'800'000'000) + ", by process " +
                           std::to_string(::getpid())))
        << report.out;
    EXPECT_TRUE(
        report.Has("Waiting:         2 (task files without a done marker, failed ones "
                   "included)"))
        << report.out;
    EXPECT_TRUE(report.Has("Downloading:     1")) << report.out;
    EXPECT_TRUE(report.Has("Done:            2 (done markers)")) << report.out;
    EXPECT_TRUE(report.Has("Failed:          3")) << report.out;
    EXPECT_TRUE(report.Has("Look-alike:      2")) << report.out;
    // The last ten lines of the log, as they are.
    const std::string lastLines =
        "last 10 lines of " + (folder / "logs" / "corvane.log").string() + "\n";
    ASSERT_NE(report.out.find(lastLines), std::string::npos) << report.out;
    std::string tail;
    // Ten of the fifteen lines, 6 to 15, each indented by two spaces in the report.
    for (int line = 6; line <= 15; ++line) {
        tail += "  [2026-12-14 20:00:0" + std::to_string(line % 10) + "] 第" +
                std::to_string(line) + "行\n";
    }
    // ends_with also proves that nothing follows the log lines.
    EXPECT_TRUE(report.out.ends_with(lastLines + tail)) << report.out;

    // Asking wrote nothing and left the lock with its holder.
    EXPECT_EQ(Files(folder), before);
    // A second lock on the same path, even from this process, must be refused while holder has it;
    // it would succeed if asking had released the lock.
    EXPECT_EQ(util::FileLock(RunLockPath(folder)).Result(),
              util::FileLock::Outcome::kHeldElsewhere);
}

TEST(RunStatus, WhatIsMissingIsSaidPlainly) {
    test_support::TempDir run{"corvane-run-status"};
    const std::filesystem::path& folder = run.Path();
    // A fresh folder: nothing runs, nothing was ever written.
    Report report = Ask(folder);
    // A folder where nothing runs is a valid answer, not an error.
    EXPECT_EQ(report.status, 0);
    EXPECT_TRUE(report.Has("Running:         no")) << report.out;
    EXPECT_TRUE(report.Has("Status snapshot: none (" + StatusSnapshotPath(folder).string() +
                           " does not exist)"))
        << report.out;
    EXPECT_TRUE(
        report.Has("Waiting:         0 (task files without a done marker, failed ones "
                   "included)"))
        << report.out;
    EXPECT_TRUE(report.Has("Downloading:     unknown (no status snapshot)")) << report.out;
    EXPECT_TRUE(report.Has("Failed:          unknown (no status snapshot)")) << report.out;
    // Without a snapshot this line is left out altogether, whereas Downloading and Failed are
    // printed as unknown.
    EXPECT_EQ(report.out.find("Look-alike"), std::string::npos) << report.out;
    EXPECT_TRUE(report.Has("Log:             none (" + (folder / "logs" / "corvane.log").string() +
                           " does not exist)"))
        << report.out;
    // The report names the snapshot and the log by path, yet must not create them, their folders
    // or a lock file.
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // The snapshot of a copy that has ended, whose id is still in the lock file: an id
    // in a file nobody locks names no holder.
    WriteFile(StatusSnapshotPath(folder), StatusSnapshotText({4321, 1'800'000'000, {}}));
    // Written as plain text without taking a FileLock, so the id is there but the lock is free.
    WriteFile(RunLockPath(folder), "4321\n");
    WriteFile(folder / "logs" / "corvane.log", "");
    report = Ask(folder);
    EXPECT_TRUE(report.Has("Running:         no")) << report.out;
    EXPECT_TRUE(report.Has("Status snapshot: " + LocalTimeText(1'800'000'000) +
                           ", by process 4321, which no longer runs here"))
        << report.out;
    EXPECT_TRUE(
        report.Has("Log:             " + (folder / "logs" / "corvane.log").string() + " is empty"))
        << report.out;
    // A snapshot with nothing but the process id does not count as one with missing values; the
    // whole file is reported as unreadable.
    WriteFile(StatusSnapshotPath(folder), "pid=4321\n");
    EXPECT_TRUE(Ask(folder).Has("Status snapshot: unreadable (" +
                                StatusSnapshotPath(folder).string() + ")"));
}

TEST(RunStatus, AFolderThatDoesNotExistIsAnError) {
    test_support::TempDir run{"corvane-run-status"};
    const Report report = Ask(run.Path() / "missing");
    EXPECT_EQ(report.status, 1);
    // Only the newline added by Ask(): nothing went to the normal output, and the message with the
    // path is in errors.
    EXPECT_EQ(report.out, "\n");
    EXPECT_NE(report.errors.find((run.Path() / "missing").string()), std::string::npos);
    // Asking about a missing folder must not bring it into being.
    EXPECT_FALSE(std::filesystem::exists(run.Path() / "missing"));
}

}  // namespace
}  // namespace corvane::app
