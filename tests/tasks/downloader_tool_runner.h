#pragma once

// Running the command-line downloader (bin/youtube.exe of this build) as the workers do.
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/temp_dir.h"
#include "tests/tasks/engine_test_support.h"

extern char** environ;

namespace corvane::tasks::testing {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The tool started in `folder` with its outputs going to files; Finish waits for it.
class ToolProcess {
public:
    // With `throughShell`, a shell starts the tool and waits for it, as the program does: the
    // shell's end (Kill) is then the end of the program that started the tool, and the
    // tool's process id is read from the shell's output (ToolProcessId).
    ToolProcess(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                bool throughShell = false)
        : outFile_(outputs_.Path() / "out"), errFile_(outputs_.Path() / "err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::string program = BuiltDownloader().string();
        std::vector<std::string> copies = arguments;
        if (throughShell) {
            copies.insert(copies.begin(), {"-c", "\"$@\" & echo $!; wait", "sh", program});
            program = "/bin/sh";
        }
        std::vector<char*> argv{program.data()};
        for (std::string& argument : copies) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ToolProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Finish();
        }
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // The tool's process id when a shell started it; 0 until the shell has said it.
    long ToolProcessId() const { return std::atol(ReadFile(outFile_).c_str()); }

    // Ends the tool the hard way, as a closed program or a power cut would.
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
        }
    }
    // Asks the tool to stop, as the program does when it shuts down.
    void Terminate() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
        }
    }
    ToolRun Finish() {
        ToolRun run;
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        run.out = ReadFile(outFile_);
        run.err = ReadFile(errFile_);
        return run;
    }

private:
    test_support::TempDir outputs_{"corvane-tool-out"};
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
    pid_t pid_ = -1;
};

// Runs the tool in `folder` and collects its exit code and both outputs.
inline ToolRun RunTool(const std::vector<std::string>& arguments,
                       const std::filesystem::path& folder) {
    return ToolProcess(arguments, folder).Finish();
}

}  // namespace corvane::tasks::testing
