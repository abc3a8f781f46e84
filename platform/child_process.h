#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace corvane::platform {

// How a child process ended.
struct ExitStatus {
    bool exitedNormally = false;  // false: ended by a signal (or collected elsewhere)
    int code = -1;                // exit code, or the signal number
};

// Where a child's standard output or error output goes. Its input is always empty.
enum class ChildStream {
    kDiscard,      // nowhere
    kPassThrough,  // wherever this program's own goes
    kCapture,      // to the handler of SpawnOptions, read while the owner polls or waits
    kFile,         // into SpawnOptions::outputFile, written afresh
};

// Called with the bytes of a captured stream as they arrive, in order, on the thread that
// polls or waits.
using ChildOutputHandler = std::function<void(std::string_view bytes)>;

// A descriptor of this program that the child gets as descriptor number `child`.
struct InheritedDescriptor {
    int parent = -1;
    int child = -1;
};

// What a child process is started with. The program gets an argument vector, never a
// command line for a shell.
struct SpawnOptions {
    std::filesystem::path program;
    std::vector<std::string> arguments;   // argv[1..]; argv[0] is the program
    std::filesystem::path workingFolder;  // empty: this program's current folder
    // Set in the child's environment on top of this program's own (a name given here
    // replaces the inherited value).
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<InheritedDescriptor> descriptors;
    ChildStream output = ChildStream::kDiscard;
    ChildStream errors = ChildStream::kDiscard;
    std::filesystem::path outputFile;  // for kFile; both streams share it when both ask
    ChildOutputHandler onOutput;       // for output == kCapture
    ChildOutputHandler onErrors;       // for errors == kCapture
    // The child leads a process group of its own, so that ending it also ends every helper
    // process it started.
    bool ownProcessGroup = false;
};

struct SpawnResult;

// One child process and its captured streams. Whatever happens, a started child is
// collected: destroying a running one kills it and collects it, or, when asked for with
// LeaveRunningWhenDestroyed, hands it to a thread of its own that drains its streams and
// collects its exit. Not for use from two threads at once.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts a child as `options` say. A failure is a value with its reason, never thrown.
    static SpawnResult Spawn(SpawnOptions options);

    bool Started() const noexcept { return id_ > 0; }
    // The system's id of the process; stays after its end.
    long Id() const noexcept { return id_; }

    // Reads what the captured streams hold now and looks whether the child has ended;
    // never waits. The exit status once it has ended (or was never started).
    std::optional<ExitStatus> Poll();

    // Poll in a loop, reading the captured streams as they fill, until the child ends or
    // `deadline` passes (none: no bound). The exit status, or none at the deadline.
    std::optional<ExitStatus> Wait(
        std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

    // Ends the child (and its group, when it leads one) at once and collects it.
    void Kill() noexcept;

    // Asks the child (and its group) to end, waits up to `grace`, then kills it.
    void Terminate(std::chrono::milliseconds grace);

    // Once this object goes away, a child that still runs is left running: a thread goes
    // on draining its captured streams, so it never blocks on a full pipe or dies writing
    // to a closed one, and collects its exit so it leaves no zombie behind.
    void LeaveRunningWhenDestroyed() noexcept { leaveRunning_ = true; }

private:
    void ReadCaptured();
    void Collected(int waitStatus);
    void CloseCaptured() noexcept;
    bool CapturedOpen() const noexcept;
    void LetGo() noexcept;

    long id_ = -1;
    std::optional<ExitStatus> exit_;
    bool ownGroup_ = false;
    bool leaveRunning_ = false;
    UniqueFd output_;
    UniqueFd errors_;
    ChildOutputHandler onOutput_;
    ChildOutputHandler onErrors_;
    int endingChecks_ = 0;  // quick looks spent since both captured streams closed
};

struct SpawnResult {
    ChildProcess process;
    std::string failure;  // why it could not be started; empty when it was
    bool Ok() const noexcept { return process.Started(); }
};

}  // namespace corvane::platform
