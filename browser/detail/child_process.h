#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace corvane::browser::detail {

// What a child process gets: its program, its argument vector (argv[0] included),
// descriptors of the parent placed at fixed numbers in the child, and a file that
// takes its standard output and error.
struct SpawnRequest {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::pair<int, int>> descriptors;  // parent fd -> fd number in the child
    std::string outputFile;                        // empty: /dev/null
};

// One child process started with posix_spawn (never through a shell). The child
// leads its own process group, so ending it also ends the helpers it started.
// Destroying a child that is still running kills it and reaps it.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the child; on failure returns an empty object and sets `error`.
    static ChildProcess Spawn(const SpawnRequest& request, std::string& error);

    bool Started() const noexcept { return pid_ > 0; }
    pid_t Pid() const noexcept { return pid_; }

    // True once the child has ended and was reaped.
    bool Exited();

    // Waits up to `timeout` for the child to end; true when it has ended.
    bool WaitFor(std::chrono::milliseconds timeout);

    // Asks the process group to end (SIGTERM), waits up to `grace`, then kills it.
    void Terminate(std::chrono::milliseconds grace);

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    void KillAndReap() noexcept;

    pid_t pid_ = -1;
    bool reaped_ = false;
};

}  // namespace corvane::browser::detail
