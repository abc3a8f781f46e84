/*
 * Starts the built program as a child process on a scratch folder and collects its exit status and
 * output. The folder object links the program into place; the run object spawns it with its output
 * going to files there, and Wait polls for the end and reads those files back. The process id and
 * the ended flag together tell whether the child may still be signalled or collected. The folder
 * has to outlive the runs on it.
 */
#include "tests/app/program_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace corvane::app::testing {

using namespace std::chrono_literals;

ProgramFolder::ProgramFolder() {
    // mkdtemp writes the chosen name over the X's in place, so the string must be writable and
    // holds the real path afterwards.
    std::string pattern = std::string(CORVANE_BINARY_DIR) + "/program-run.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
    std::error_code error;
    for (const char* program : {"corvane", "corvane-window"}) {
        const std::filesystem::path built = std::filesystem::path(CORVANE_BINARY_DIR) / program;
        // A link is cheaper than a copy of the program, and the program names its folder
        // after the path it was started by.
        std::filesystem::create_hard_link(built, path_ / program, error);
        if (error) {
            std::filesystem::copy_file(built, path_ / program, error);
        }
    }
    std::filesystem::create_directories(path_ / "data", error);
    // The downloader where the program looks for it first.
    std::filesystem::create_directories(path_ / "bin", error);
    std::filesystem::create_hard_link(
        std::filesystem::path(CORVANE_BINARY_DIR) / "bin" / "youtube.exe",
        path_ / "bin" / "youtube.exe", error);
}

ProgramFolder::~ProgramFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

RunningProgram::RunningProgram(const ProgramFolder& folder, std::vector<std::string> arguments,
                               bool withoutDisplay, std::string outputName)
    : RunningProgram(folder.Program(), std::move(arguments), folder.Path(), outputName,
                     withoutDisplay) {}

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               std::vector<std::string> arguments,
                               const std::filesystem::path& outputFolder,
                               const std::string& outputName, bool withoutDisplay)
    : outFile_(outputFolder / (outputName + ".out")),
      errFile_(outputFolder / (outputName + ".err")) {
    // Inserted before any pointer is taken, since the insertion moves the strings.
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // The "=" belongs to the prefix: a variable whose name merely begins with DISPLAY is kept.
        const std::string_view entry = *variable;
        if (withoutDisplay &&
            (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY="))) {
            continue;
        }
        environment.emplace_back(entry);
    }
    // Filled only once `environment` is complete; a growing vector would move its strings and
    // leave these pointers dangling.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Files instead of pipes: the child never blocks on a full pipe, and its output can be read
    // while it runs.
    posix_spawn_file_actions_addopen(&files, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child the leader of a new group numbered like its own pid, which is what
    // lets the destructor signal -pid_.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (::posix_spawn(&pid_, argv[0], &files, &attributes, argv.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
}

RunningProgram::~RunningProgram() {
    // Once Wait has collected the child, its number may belong to another process.
    if (pid_ <= 0 || ended_) {
        return;
    }
    // Asked first, so that a server cleans up after itself; killed when it does not end.
    ::kill(-pid_, SIGTERM);
    Wait(2s);
    if (!ended_) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

// Reaches the program alone, unlike the destructor, which signals the whole group.
void RunningProgram::Signal(int signal) const {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, signal);
    }
}

Finished RunningProgram::Wait(std::chrono::milliseconds bound) {
    Finished finished;
    // waitpid(-1) would collect any child of the test process, so a failed start must not get that
    // far.
    if (pid_ <= 0) {
        return finished;
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (!ended_) {
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            ended_ = true;
            if (WIFEXITED(status)) {
                finished.status = WEXITSTATUS(status);
            }
            break;
        }
        // Checked after waitpid, so even a bound of zero looks once.
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    finished.out = test_support::ReadFile(outFile_);
    finished.err = test_support::ReadFile(errFile_);
    return finished;
}

std::string RunningProgram::OutputSoFar() const {
    return test_support::ReadFile(outFile_);
}

Finished RunProgram(const ProgramFolder& folder, std::vector<std::string> arguments,
                    std::chrono::seconds bound) {
    // Keeps the display variables; when the bound passes, the destructor ends the program after
    // the result has been taken.
    RunningProgram program(folder, std::move(arguments), false, "once");
    Finished finished = program.Wait(bound);
    return finished;
}

}  // namespace corvane::app::testing
