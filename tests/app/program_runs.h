#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Running the built program itself, as a user starts it, on a scratch program folder.
namespace corvane::app::testing {

// A program folder of its own below the build folder (a temporary folder may forbid
// running programs), holding the built program and its window.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path Program() const { return path_ / "corvane"; }

private:
    std::filesystem::path path_;
};

struct Finished {
    std::optional<int> status;  // none: killed after its bound, or ended by a signal
    std::string out;
    std::string err;
};

// One start of the program, its output into files of the folder, in a process group of its
// own; killed with all it started when it goes and still runs. `withoutDisplay`: DISPLAY
// and WAYLAND_DISPLAY unset, as on a server.
class RunningProgram {
public:
    RunningProgram(const ProgramFolder& folder, std::vector<std::string> arguments,
                   bool withoutDisplay = true, std::string outputName = "run");
    // Any program, its output into `outputFolder`.
    RunningProgram(const std::filesystem::path& program, std::vector<std::string> arguments,
                   const std::filesystem::path& outputFolder, const std::string& outputName,
                   bool withoutDisplay);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;
    // Waits, at most `bound`, for the end; the exit status and the output then. Without a
    // status when it did not end in time (it is then still running) or ended by a signal.
    Finished Wait(std::chrono::milliseconds bound);
    // What it has written to standard output so far.
    std::string OutputSoFar() const;

private:
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Runs the program to its end, killed after `bound`.
Finished RunProgram(const ProgramFolder& folder, std::vector<std::string> arguments,
                    std::chrono::seconds bound);

}  // namespace corvane::app::testing
