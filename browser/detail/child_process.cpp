/*
 * Starts a child process with posix_spawn, watches it and ends it. Spawn lays out the child's
 * descriptors, signal state and process group, then hands the pid to a ChildProcess that owns it.
 * From there control runs through Exited, which reaps without blocking; WaitFor polls it, and
 * Terminate falls back to KillAndReap when the grace time runs out. The pid_ and reaped_ pair
 * tells them whether the pid still belongs to this child, so no signal goes out once it has been
 * reaped.
 */
#include "browser/detail/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace corvane::browser::detail {

namespace {

constexpr auto kReapPoll = std::chrono::milliseconds(10);

// posix_spawn's C handles, owned for the length of one Spawn call.
class SpawnSetup {
public:
    SpawnSetup() {
        actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        // Destroying a handle whose init failed is undefined, so each one has its own flag.
        if (actionsReady_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
        if (attributesReady_) {
            posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool Ready() const { return actionsReady_ && attributesReady_; }
    posix_spawn_file_actions_t* Actions() { return &actions_; }
    posix_spawnattr_t* Attributes() { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actionsReady_ = false;
    bool attributesReady_ = false;
};

}  // namespace

ChildProcess::~ChildProcess() {
    KillAndReap();
}

// The source is left with pid -1, so its destructor signals nothing and the child keeps a single
// owner.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), reaped_(std::exchange(other.reaped_, false)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is ended before its pid is overwritten; otherwise nobody could
        // reap it any more.
        KillAndReap();
        pid_ = std::exchange(other.pid_, -1);
        reaped_ = std::exchange(other.reaped_, false);
    }
    return *this;
}

ChildProcess ChildProcess::Spawn(const SpawnRequest& request, std::string& error) {
    SpawnSetup setup;
    if (!setup.Ready()) {
        error = "cannot prepare the process start";
        return {};
    }
    auto* actions = setup.Actions();
    auto* attributes = setup.Attributes();

    // The child's standard streams never reach the program's own terminal or pipes.
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    const char* output = request.outputFile.empty() ? "/dev/null" : request.outputFile.c_str();
    posix_spawn_file_actions_addopen(actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so descriptor 2 copies the already redirected
    // 1. Both then share one file offset and do not overwrite each other's output.
    posix_spawn_file_actions_adddup2(actions, 1, 2);
    int highest = 2;
    for (const auto& [source, target] : request.descriptors) {
        posix_spawn_file_actions_adddup2(actions, source, target);
        // With targets 3 and 4 this ends at 4, and the close further down starts at 5.
        highest = std::max(highest, target);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors that other parts of the program opened without close-on-exec stay out
    // of the browser; otherwise it could hold their pipes and sockets open.
    posix_spawn_file_actions_addclosefrom_np(actions, highest + 1);
#endif

    // A thread of this program may have SIGPIPE blocked while it writes, and the mask is
    // inherited: the child starts with an empty mask and default signal actions.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(attributes, &empty);
    posix_spawnattr_setsigdefault(attributes, &defaults);
    // Group 0 means a new group whose id is the child's own pid, which is what lets the kills
    // below address it as -pid_.
    posix_spawnattr_setpgroup(attributes, 0);
    // The mask, default signals and group set above take effect only when their flags are given
    // here.
    posix_spawnattr_setflags(
        attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 1);
    for (const auto& argument : request.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself, so rc and not errno goes to strerror.
    const int rc =
        posix_spawn(&pid, request.program.c_str(), actions, attributes, argv.data(), environ);
    if (rc != 0) {
        error = "cannot start " + request.program + ": " + std::strerror(rc);
        return {};
    }
    return ChildProcess(pid);
}

bool ChildProcess::Exited() {
    // An object that never started a child also counts as exited, so WaitFor and Terminate return
    // at once for it.
    if (pid_ <= 0 || reaped_) {
        return true;
    }
    int status = 0;
    const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
    // waitpid gives 0 while the child runs. ECHILD means there is no such child left to wait for,
    // which counts as ended too.
    if (rc == pid_ || (rc < 0 && errno == ECHILD)) {
        reaped_ = true;
    }
    return reaped_;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The child is checked before the deadline, so a zero timeout still makes one check.
    while (!Exited()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kReapPoll);
    }
    return true;
}

void ChildProcess::Terminate(std::chrono::milliseconds grace) {
    if (Exited()) {
        return;
    }
    ::kill(-pid_, SIGTERM);
    if (!WaitFor(grace)) {
        KillAndReap();
    }
}

void ChildProcess::KillAndReap() noexcept {
    // Once reaped, the pid may belong to another process. With pid_ at -1 the second kill would
    // reach every process this program may signal.
    if (pid_ <= 0 || reaped_) {
        return;
    }
    // The group first: the browser's helpers go with it.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this wait blocks without a time limit and is repeated only when
    // a signal interrupts it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

}  // namespace corvane::browser::detail
