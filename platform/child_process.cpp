#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/pipe.h"

extern char** environ;

namespace corvane::platform {

namespace {

// A wait is cut into slices of this length at most.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// A child whose captured streams are all closed (or that has none) is ending, as a rule
// within a few milliseconds (a large process takes a while to unmap): for a while it is
// looked at this often, so that short runs (FFmpeg's, one after the other) do not wait out
// a whole slice each; one that still runs after that is looked at once a slice.
constexpr auto kEndingSlice = std::chrono::milliseconds(2);
constexpr int kEndingChecks = 50;
constexpr std::size_t kReadChunk = 4096;

// posix_spawn's C handles, owned for the length of one Spawn call.
class SpawnSetup {
public:
    SpawnSetup() {
        actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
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

// Reads everything `fd` holds now into `handler` (which may be empty: dropped). Closes it
// once the writer has closed its end or the pipe failed.
void Drain(UniqueFd& fd, const ChildOutputHandler& handler) {
    std::array<char, kReadChunk> buffer;
    while (fd.Valid()) {
        const ReadResult got = ReadSome(fd, buffer);
        if (got.status == ReadResult::Status::kWouldBlock) {
            return;
        }
        if (got.status != ReadResult::Status::kData) {
            fd.Reset();
            return;
        }
        if (handler) {
            handler(std::string_view(buffer.data(), got.size));
        }
    }
}

// What the thread of a child that outlived its owner does: reads and drops its output
// until it closes both streams, then collects its exit.
void DrainAndCollect(pid_t id, UniqueFd output, UniqueFd errors) {
    while (output.Valid() || errors.Valid()) {
        const std::array<int, 2> fds{output.Get(), errors.Get()};
        std::array<bool, 2> ready{};
        if (WaitReadable(fds, ready, std::nullopt) == WaitStatus::kFailed) {
            break;
        }
        if (ready[0]) {
            Drain(output, {});
        }
        if (ready[1]) {
            Drain(errors, {});
        }
    }
    output.Reset();
    errors.Reset();
    int status = 0;
    while (::waitpid(id, &status, 0) < 0 && errno == EINTR) {
    }
}

// The child's environment: this program's, with `additions` set on top.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& additions) {
        if (additions.empty()) {
            return;
        }
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const std::string_view name = text.substr(0, text.find('='));
            const bool replaced =
                std::any_of(additions.begin(), additions.end(),
                            [&](const auto& added) { return added.first == name; });
            if (!replaced) {
                entries_.emplace_back(text);
            }
        }
        for (const auto& [name, value] : additions) {
            entries_.push_back(name + "=" + value);
        }
        for (std::string& entry : entries_) {
            pointers_.push_back(entry.data());
        }
        pointers_.push_back(nullptr);
    }

    char** Get() { return pointers_.empty() ? environ : pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// Adds the file actions that place one standard stream; false when one could not be added.
bool PlaceStream(posix_spawn_file_actions_t* actions, int number, ChildStream target,
                 const UniqueFd& pipeEnd, const std::string& file, bool sameFileAsOutput) {
    switch (target) {
        case ChildStream::kPassThrough:
            return true;
        case ChildStream::kDiscard:
            return posix_spawn_file_actions_addopen(actions, number, "/dev/null", O_WRONLY, 0) == 0;
        case ChildStream::kCapture:
            return posix_spawn_file_actions_adddup2(actions, pipeEnd.Get(), number) == 0;
        case ChildStream::kFile:
            if (sameFileAsOutput) {
                return posix_spawn_file_actions_adddup2(actions, 1, number) == 0;
            }
            return posix_spawn_file_actions_addopen(actions, number, file.c_str(),
                                                    O_WRONLY | O_CREAT | O_TRUNC, 0600) == 0;
    }
    return false;
}

std::string SystemError(int error) {
    return std::strerror(error);
}

}  // namespace

SpawnResult ChildProcess::Spawn(SpawnOptions options) {
    SpawnResult result;
    SpawnSetup setup;
    if (!setup.Ready()) {
        result.failure = "无法准备启动进程";
        return result;
    }
    auto* actions = setup.Actions();
    auto* attributes = setup.Attributes();

    PipePair output;
    PipePair errors;
    if ((options.output == ChildStream::kCapture && !MakePipe(output)) ||
        (options.errors == ChildStream::kCapture && !MakePipe(errors))) {
        result.failure = SystemError(errno);
        return result;
    }
    // Each inherited descriptor is first copied above every number the child gets, so that
    // placing one never overwrites another that is still to be placed.
    int highest = 2;
    for (const InheritedDescriptor& descriptor : options.descriptors) {
        highest = std::max(highest, descriptor.child);
    }
    std::vector<UniqueFd> lifted;
    for (const InheritedDescriptor& descriptor : options.descriptors) {
        lifted.emplace_back(::fcntl(descriptor.parent, F_DUPFD_CLOEXEC, highest + 1));
        if (!lifted.back().Valid()) {
            result.failure = SystemError(errno);
            return result;
        }
    }

    const std::string file = options.outputFile.string();
    bool prepared = posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                    PlaceStream(actions, 1, options.output, output.write, file, false) &&
                    PlaceStream(actions, 2, options.errors, errors.write, file,
                                options.output == ChildStream::kFile);
    for (std::size_t i = 0; prepared && i < lifted.size(); ++i) {
        prepared = posix_spawn_file_actions_adddup2(actions, lifted[i].Get(),
                                                    options.descriptors[i].child) == 0;
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors that other parts of the program opened without close-on-exec stay out
    // of the child; otherwise it could hold their pipes and sockets open.
    prepared = prepared && posix_spawn_file_actions_addclosefrom_np(actions, highest + 1) == 0;
#endif
    // The child's own folder is set in the child, after its files are opened: the
    // process-wide current folder is shared by every thread and must never change.
    if (prepared && !options.workingFolder.empty()) {
        prepared =
            posix_spawn_file_actions_addchdir_np(actions, options.workingFolder.c_str()) == 0;
    }

    // A thread of this program may have SIGPIPE blocked while it writes, and the mask is
    // inherited, as is an ignored signal: the child starts with an empty mask and default
    // actions, so it ends as any program does when its reader goes away.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        prepared = prepared && posix_spawnattr_setpgroup(attributes, 0) == 0;
    }
    prepared = prepared && posix_spawnattr_setsigmask(attributes, &empty) == 0 &&
               posix_spawnattr_setsigdefault(attributes, &defaults) == 0 &&
               posix_spawnattr_setflags(attributes, flags) == 0;
    if (!prepared) {
        result.failure = "无法准备启动进程";
        return result;
    }

    std::string program = options.program.string();
    std::vector<char*> argv;
    argv.reserve(options.arguments.size() + 2);
    argv.push_back(program.data());
    for (std::string& argument : options.arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ChildEnvironment environment(options.environment);

    pid_t id = -1;
    const int failed =
        posix_spawn(&id, program.c_str(), actions, attributes, argv.data(), environment.Get());
    if (failed != 0) {
        result.failure = SystemError(failed);
        return result;
    }
    ChildProcess& process = result.process;
    process.id_ = id;
    process.ownGroup_ = options.ownProcessGroup;
    // The child's ends of the pipes close here with the locals, so a pipe reports its end
    // as soon as the child (and whatever it started) has closed it.
    process.output_ = std::move(output.read);
    process.errors_ = std::move(errors.read);
    for (const UniqueFd* end : {&process.output_, &process.errors_}) {
        if (end->Valid()) {
            SetNonBlocking(*end);
        }
    }
    process.onOutput_ = std::move(options.onOutput);
    process.onErrors_ = std::move(options.onErrors);
    return result;
}

ChildProcess::~ChildProcess() {
    LetGo();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      exit_(std::exchange(other.exit_, std::nullopt)),
      ownGroup_(other.ownGroup_),
      leaveRunning_(other.leaveRunning_),
      output_(std::move(other.output_)),
      errors_(std::move(other.errors_)),
      onOutput_(std::move(other.onOutput_)),
      onErrors_(std::move(other.onErrors_)),
      endingChecks_(other.endingChecks_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        LetGo();
        id_ = std::exchange(other.id_, -1);
        exit_ = std::exchange(other.exit_, std::nullopt);
        ownGroup_ = other.ownGroup_;
        leaveRunning_ = other.leaveRunning_;
        output_ = std::move(other.output_);
        errors_ = std::move(other.errors_);
        onOutput_ = std::move(other.onOutput_);
        onErrors_ = std::move(other.onErrors_);
        endingChecks_ = other.endingChecks_;
    }
    return *this;
}

std::optional<ExitStatus> ChildProcess::Poll() {
    if (!Started()) {
        return ExitStatus{};
    }
    if (exit_) {
        return exit_;
    }
    ReadCaptured();
    int status = 0;
    const pid_t ended = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (ended == id_) {
        // What it wrote just before its end is read still.
        ReadCaptured();
        Collected(status);
        return exit_;
    }
    if (ended < 0 && errno != EINTR) {
        // Collected elsewhere, or not a child of this program: nothing to wait for.
        exit_ = ExitStatus{};
        CloseCaptured();
        return exit_;
    }
    return std::nullopt;
}

std::optional<ExitStatus> ChildProcess::Wait(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        if (auto status = Poll()) {
            return status;
        }
        const auto now = std::chrono::steady_clock::now();
        if (deadline && now >= *deadline) {
            return std::nullopt;
        }
        auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(kWaitSlice);
        if (!CapturedOpen() && endingChecks_ < kEndingChecks) {
            ++endingChecks_;
            slice = kEndingSlice;
        }
        if (deadline) {
            slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
        }
        if (CapturedOpen()) {
            const std::array<int, 2> fds{output_.Get(), errors_.Get()};
            std::array<bool, 2> ready{};
            WaitReadable(fds, ready, slice);
        } else {
            std::this_thread::sleep_for(slice);
        }
    }
}

void ChildProcess::Kill() noexcept {
    if (!Started() || exit_) {
        return;
    }
    if (ownGroup_) {
        // The group first: the helpers the child started go with it.
        ::kill(static_cast<pid_t>(-id_), SIGKILL);
    }
    ::kill(static_cast<pid_t>(id_), SIGKILL);
    int status = 0;
    pid_t ended = -1;
    while ((ended = ::waitpid(static_cast<pid_t>(id_), &status, 0)) < 0 && errno == EINTR) {
    }
    if (ended == id_) {
        Collected(status);
    } else {
        exit_ = ExitStatus{};
    }
    CloseCaptured();
}

void ChildProcess::Terminate(std::chrono::milliseconds grace) {
    if (Poll()) {
        return;
    }
    ::kill(static_cast<pid_t>(ownGroup_ ? -id_ : id_), SIGTERM);
    if (!Wait(std::chrono::steady_clock::now() + grace)) {
        Kill();
    }
}

void ChildProcess::ReadCaptured() {
    Drain(output_, onOutput_);
    Drain(errors_, onErrors_);
}

void ChildProcess::Collected(int waitStatus) {
    ExitStatus status;
    status.exitedNormally = WIFEXITED(waitStatus);
    status.code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
    exit_ = status;
    CloseCaptured();
}

void ChildProcess::CloseCaptured() noexcept {
    output_.Reset();
    errors_.Reset();
}

bool ChildProcess::CapturedOpen() const noexcept {
    return output_.Valid() || errors_.Valid();
}

void ChildProcess::LetGo() noexcept {
    if (Started() && !exit_ && leaveRunning_) {
        try {
            std::thread(DrainAndCollect, static_cast<pid_t>(id_), std::move(output_),
                        std::move(errors_))
                .detach();
            exit_ = ExitStatus{};  // the thread collects it now
        } catch (const std::exception&) {
            // Without a thread nobody would read its output nor collect it: it ends here.
        }
    }
    Kill();
    CloseCaptured();
    id_ = -1;
    exit_.reset();
}

}  // namespace corvane::platform
