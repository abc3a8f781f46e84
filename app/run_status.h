#pragma once

#include <filesystem>
#include <ostream>

namespace corvane::app {

// corvane --status, for someone at a terminal or a script next to a program that runs
// without a window: whether a copy runs on the program folder and which process it is,
// how many tasks wait, are downloading, are done and have failed, and the end of the log.
// Waiting and done are counted from the task files on the disk; downloading and failed
// exist only in the running program's lists, so they come from the status snapshot it
// writes. Takes no lock, not even for a moment, and writes nothing: a copy starting
// meanwhile is not disturbed.

// Reports on `runFolder` to `out`; 0 when the folder could be read, 1 (and a line on
// `errors`) when it does not exist.
int ReportStatus(const std::filesystem::path& runFolder, std::ostream& out, std::ostream& errors);

// The same for the program folder of the copy in `executableFolder`, on the terminal.
int RunStatus(const std::filesystem::path& executableFolder);

}  // namespace corvane::app
