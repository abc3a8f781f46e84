#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace corvane::tasks {

// The downloader's exit status when another downloader holds the lock of the same output
// ("another download of this file is running"): nothing was written, nothing failed.
inline constexpr int kExitOutputBusy = 3;

// The downloader run as a child process with an argument vector (never through a shell),
// in a working folder of its own. Each line of its output goes to the output handler (the
// progress lines); its error output is kept. A process that is still running when its
// owner goes away keeps running; a helper thread goes on draining its pipes, so it never
// blocks on a full one or dies writing to a closed one, and collects its exit so it leaves
// no zombie behind.
class DownloaderProcess {
public:
    struct ExitStatus {
        bool exitedNormally = false;  // false: ended by a signal
        int code = -1;                // exit code, or the signal number
        bool Succeeded() const { return exitedNormally && code == 0; }
        bool OutputBusy() const { return exitedNormally && code == kExitOutputBusy; }
    };

    DownloaderProcess() = default;
    ~DownloaderProcess();
    DownloaderProcess(const DownloaderProcess&) = delete;
    DownloaderProcess& operator=(const DownloaderProcess&) = delete;

    // Called with each complete line of the process's output (without its line end), on the
    // thread that polls or waits. Set before Start.
    using OutputLineHandler = std::function<void(std::string_view line)>;
    void SetOutputLineHandler(OutputLineHandler handler) { outputHandler_ = std::move(handler); }

    // A process still running when its owner goes away is killed and collected then,
    // instead of left running: for work that is worth nothing once nobody waits for it, and
    // that a later attempt would start again beside it.
    void EndWithOwner() { endsWithOwner_ = true; }
    // The same, decided when the owner goes: the process ends with it if `flag` is set by
    // then (the program is shutting down and leaves no download running behind it).
    void EndWithOwnerWhen(const std::atomic<bool>& flag) { endsWithOwnerWhen_ = &flag; }

    // Starts `program` with `arguments` (argv[1..]) in `workingFolder`. False, with the
    // reason in `problem`, when it could not be started.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& workingFolder, std::string& problem);

    // True once the process has ended (or was never started); reads what it wrote to its
    // output and error output meanwhile, so a chatty process never blocks on a full pipe.
    // Never waits.
    bool Poll();

    // Waits for the process to end, in short slices. A wait point: on a worker whose stop is
    // requested it throws WorkerStopped and the process goes on running.
    ExitStatus Wait();

    // The last non-empty line the process wrote to its error output.
    std::string LastErrorLine() const;

private:
    void KeepErrorOutput(std::string_view bytes);
    void SplitOutput(std::string_view bytes);

    std::string errorOutput_;  // the tail of it; a chatty process cannot grow this
    std::string outputLine_;   // the output's unfinished line, bounded as well
    OutputLineHandler outputHandler_;
    bool endsWithOwner_ = false;
    const std::atomic<bool>* endsWithOwnerWhen_ = nullptr;
    // Last, so it goes first: its reads call into the members above.
    platform::ChildProcess process_;
};

}  // namespace corvane::tasks
