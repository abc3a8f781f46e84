/*
 * Prints a report on a program folder from what lies on the disk: the run lock, the status
 * snapshot, the task files and the log. The lock is looked at first, because its state and process
 * id decide whether the snapshot is described as left by a process that is gone. Counts from the
 * task files are printed even without a snapshot, while those known only to the running program
 * then read as unknown. Only a missing folder ends the report early; other gaps become text in
 * their own line.
 */
#include "app/run_status.h"

#include <cstddef>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "app/program_start.h"
#include "app/status_snapshot.h"
#include "form/app_context.h"
#include "form/run_folder.h"
#include "tasks/task_files.h"
#include "util/file_lock.h"
#include "util/file_tail.h"

namespace corvane::app {

namespace {

constexpr std::size_t kLogLines = 10;

// Task files without a done marker, and done markers: what the folder itself says.
struct DiskTasks {
    // Failed tasks count here too, since the disk check looks only for a done marker.
    std::size_t waiting = 0;
    std::size_t done = 0;
};

// The two counts come from separate folders and are not matched up: a done marker whose task file
// is gone still counts as done, and a task file with a marker adds nothing to waiting.
DiskTasks CountDiskTasks(const std::filesystem::path& runFolder) {
    DiskTasks tasks;
    // "*.json" leaves out what a killed write left behind ("<id>.json.tmp-...").
    for (const std::filesystem::path& file :
         tasks::FindFiles(runFolder / "data" / "dai", "*.json")) {
        // With an error code the check does not throw; a marker that cannot be examined reads as
        // absent, so its task counts as waiting.
        std::error_code error;
        if (!std::filesystem::exists(tasks::DoneMarkerPath(runFolder, file.stem().string()),
                                     error)) {
            ++tasks.waiting;
        }
    }
    tasks.done = tasks::FindFiles(runFolder / "data" / "old", "*.vesko").size();
    return tasks;
}

// Reads the snapshot; `present` tells a missing file from an unreadable one.
std::optional<StatusSnapshot> ReadSnapshot(const std::filesystem::path& file, bool& present) {
    std::ifstream in(file, std::ios::binary);
    // Must be taken before the read: a file shorter than the buffer sets the stream's fail bit at
    // its end, and a good snapshot would then look missing.
    present = static_cast<bool>(in);
    // A few short lines: anything longer is not a snapshot.
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the buffer to the bytes really read, so the parser does not see the zero padding; a
    // file that did not open gives an empty text.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return present ? ParseStatusSnapshot(text) : std::nullopt;
}

void Line(std::ostream& out, std::string_view label, const std::string& value) {
    out << label << value << "\n";
}

}  // namespace

int ReportStatus(const std::filesystem::path& runFolder, std::ostream& out, std::ostream& errors) {
    std::error_code error;
    if (!std::filesystem::is_directory(runFolder, error)) {
        errors << "corvane: the program folder " << runFolder.string() << " does not exist\n";
        return 1;
    }
    Line(out, "Program folder:  ", runFolder.string());

    const util::FileLockLook lock = util::LookAtFileLock(RunLockPath(runFolder));
    const bool running = lock.state == util::FileLockLook::State::kHeld;
    switch (lock.state) {
        case util::FileLockLook::State::kHeld:
            Line(out, "Running:         ",
                 lock.holderProcessId ? "yes, process " + std::to_string(*lock.holderProcessId)
                                      : std::string("yes (its process id is not recorded)"));
            break;
        case util::FileLockLook::State::kFree:
            Line(out, "Running:         ", "no");
            break;
        case util::FileLockLook::State::kUnknown:
            Line(out, "Running:         ",
                 "unknown (" + RunLockPath(runFolder).string() + " cannot be read)");
            break;
    }

    const std::filesystem::path snapshotFile = StatusSnapshotPath(runFolder);
    bool snapshotPresent = false;
    const std::optional<StatusSnapshot> snapshot = ReadSnapshot(snapshotFile, snapshotPresent);
    if (snapshot) {
        std::string said = LocalTimeText(snapshot->updated) + ", by process " +
                           std::to_string(snapshot->processId);
        // With the lock held by process 41 and a snapshot written by 37, the remark is added. When
        // the lock is held but records no process id, there is nothing to compare and the remark
        // is left out.
        if (!running || (lock.holderProcessId && *lock.holderProcessId != snapshot->processId)) {
            said += ", which no longer runs here";
        }
        Line(out, "Status snapshot: ", said);
    } else if (snapshotPresent) {
        Line(out, "Status snapshot: ", "unreadable (" + snapshotFile.string() + ")");
    } else {
        Line(out, "Status snapshot: ", "none (" + snapshotFile.string() + " does not exist)");
    }

    const DiskTasks disk = CountDiskTasks(runFolder);
    const std::string unknown = "unknown (no status snapshot)";
    Line(
        out, "Waiting:         ",
        std::to_string(disk.waiting) + " (task files without a done marker, failed ones included)");
    Line(out,
         "Downloading:     ", snapshot ? std::to_string(snapshot->counts.downloading) : unknown);
    Line(out, "Done:            ", std::to_string(disk.done) + " (done markers)");
    Line(out, "Failed:          ", snapshot ? std::to_string(snapshot->counts.failed) : unknown);
    // Unlike the two counts above, this line is dropped altogether when there is no snapshot.
    if (snapshot) {
        Line(out, "Look-alike:      ", std::to_string(snapshot->counts.lookAlike));
    }

    const std::filesystem::path logFile = runFolder / form::AppContext::kLogFile;
    // No value and an empty list are different answers, reported below as a missing log and an
    // empty one. A short log gives fewer lines than asked for, so the heading prints the real
    // number.
    const std::optional<std::vector<std::string>> tail = util::ReadLastLines(logFile, kLogLines);
    if (!tail) {
        Line(out, "Log:             ", "none (" + logFile.string() + " does not exist)");
    } else if (tail->empty()) {
        Line(out, "Log:             ", logFile.string() + " is empty");
    } else {
        Line(out, "Log:             ",
             "last " + std::to_string(tail->size()) + " lines of " + logFile.string());
        for (const std::string& line : *tail) {
            out << "  " << line << "\n";
        }
    }
    return 0;
}

int RunStatus(const std::filesystem::path& executableFolder) {
    const int status = ReportStatus(form::ResolveRunFolder(executableFolder), std::cout, std::cerr);
    std::cout.flush();
    return status;
}

}  // namespace corvane::app
