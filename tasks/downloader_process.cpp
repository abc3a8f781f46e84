#include "tasks/downloader_process.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/stop_state.h"

extern char** environ;

namespace corvane::tasks {

namespace {

constexpr int kWaitSliceMilliseconds = 50;
// Once the process has closed both pipes it is ending, as a rule within a few milliseconds
// (a large process takes a while to unmap): for a while it is looked at this often, so that
// short runs (FFmpeg's, one after the other) do not wait out a whole slice each; one that
// still runs after that is looked at once a slice.
constexpr int kEndingSliceMilliseconds = 2;
constexpr int kEndingSlices = 50;
constexpr std::size_t kKeptErrorBytes = 4096;
// A line longer than this is no progress line; its rest is dropped up to the next line end.
constexpr std::size_t kLongestOutputLine = 4096;

// Reads what `fd` has now into `sink`; false once the writer has closed its end (or the
// pipe failed), so the caller closes it.
template <typename Sink>
bool DrainPipe(int fd, Sink&& sink) {
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            sink(std::string_view(buffer, static_cast<std::size_t>(got)));
        } else if (got == 0) {
            return false;
        } else if (errno != EINTR) {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
}

// What the reaper thread of a process that outlived its owner does: keeps reading and
// dropping its output until the process closes both pipes, then collects its exit.
void DrainAndReap(pid_t pid, int outputPipe, int errorPipe) {
    std::array<pollfd, 2> pipes{pollfd{outputPipe, POLLIN, 0}, pollfd{errorPipe, POLLIN, 0}};
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        if (::poll(pipes.data(), pipes.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        for (pollfd& pipe : pipes) {
            if (pipe.fd >= 0 && pipe.revents != 0 && !DrainPipe(pipe.fd, [](std::string_view) {})) {
                ::close(pipe.fd);
                pipe.fd = -1;
            }
        }
    }
    for (const pollfd& pipe : pipes) {
        if (pipe.fd >= 0) {
            ::close(pipe.fd);
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// posix_spawn's set-up lists, released on every way out.
class SpawnActions {
public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool Ok() const { return ok_; }
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class Pipe {
public:
    Pipe() { ok_ = ::pipe2(ends_.data(), O_CLOEXEC) == 0; }
    ~Pipe() {
        for (int end : ends_) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Ok() const { return ok_; }
    int ReadEnd() const { return ends_[0]; }
    int WriteEnd() const { return ends_[1]; }
    int ReleaseReadEnd() { return std::exchange(ends_[0], -1); }

private:
    std::array<int, 2> ends_{-1, -1};
    bool ok_ = false;
};

}  // namespace

DownloaderProcess::~DownloaderProcess() {
    if (pid_ > 0 && !reaped_ && endsWithOwner_) {
        // Gone before its owner is: whatever it was writing is no longer written to once
        // this returns.
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    if (pid_ > 0 && !reaped_) {
        // The process outlives its worker (a stop leaves downloads running): someone still
        // has to read its progress lines and collect its exit status.
        const pid_t pid = pid_;
        const int outputPipe = std::exchange(outputPipe_, -1);
        const int errorPipe = std::exchange(errorPipe_, -1);
        try {
            std::thread(DrainAndReap, pid, outputPipe, errorPipe).detach();
        } catch (const std::system_error&) {
            // Without a thread nobody reads: the pipes close, and the process ends at its
            // next line of output. Its exit is collected by nobody, a zombie until then.
            if (outputPipe >= 0) {
                ::close(outputPipe);
            }
            if (errorPipe >= 0) {
                ::close(errorPipe);
            }
        }
    }
    ClosePipes();
}

bool DownloaderProcess::Start(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments,
                              const std::filesystem::path& workingFolder, std::string& problem) {
    Pipe output;
    Pipe errors;
    SpawnActions actions;
    if (!output.Ok() || !errors.Ok() || !actions.Ok()) {
        problem = std::strerror(errno);
        return false;
    }
    // The child's own folder is set in the child: the process-wide current folder is
    // shared by every worker and must never change.
    if (posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(actions.Get(), output.WriteEnd(), 1) != 0 ||
        posix_spawn_file_actions_adddup2(actions.Get(), errors.WriteEnd(), 2) != 0 ||
        posix_spawn_file_actions_addchdir_np(actions.Get(), workingFolder.c_str()) != 0) {
        problem = "cannot prepare the process";
        return false;
    }
    std::vector<char*> argv;
    std::string programText = program.string();
    argv.push_back(programText.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, programText.c_str(), actions.Get(), nullptr, argv.data(), environ);
    if (failed != 0) {
        problem = std::strerror(failed);
        return false;
    }
    pid_ = pid;
    errorPipe_ = errors.ReleaseReadEnd();
    outputPipe_ = output.ReleaseReadEnd();
    for (int pipe : {errorPipe_, outputPipe_}) {
        ::fcntl(pipe, F_SETFL, ::fcntl(pipe, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

bool DownloaderProcess::Poll() {
    if (pid_ <= 0 || reaped_) {
        return true;
    }
    ReadPipes();
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
        reaped_ = true;
        ReadPipes();
        ClosePipes();
        exit_.exitedNormally = WIFEXITED(status);
        exit_.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
        return true;
    }
    if (ended < 0 && errno != EINTR) {
        // Collected elsewhere, or not our child: nothing to wait for any more.
        reaped_ = true;
        return true;
    }
    return false;
}

DownloaderProcess::ExitStatus DownloaderProcess::Wait() {
    int endingSlices = 0;
    while (!Poll()) {
        if (errorPipe_ >= 0 || outputPipe_ >= 0) {
            // A closed pipe (-1) is skipped by poll.
            std::array<pollfd, 2> readable{pollfd{errorPipe_, POLLIN, 0},
                                           pollfd{outputPipe_, POLLIN, 0}};
            ::poll(readable.data(), readable.size(), kWaitSliceMilliseconds);
        } else {
            const bool ending = endingSlices++ < kEndingSlices;
            util::InterruptibleSleep(std::chrono::milliseconds(ending ? kEndingSliceMilliseconds
                                                                      : kWaitSliceMilliseconds));
        }
        util::ThrowIfStopRequested();
    }
    return exit_;
}

std::string DownloaderProcess::LastErrorLine() const {
    const std::size_t end = errorOutput_.find_last_not_of("\r\n");
    if (end == std::string::npos) {
        return {};
    }
    std::size_t start = errorOutput_.find_last_of("\r\n", end);
    start = start == std::string::npos ? 0 : start + 1;
    return errorOutput_.substr(start, end + 1 - start);
}

void DownloaderProcess::ReadPipes() {
    ReadErrorOutput();
    ReadOutput();
}

void DownloaderProcess::ReadErrorOutput() {
    if (errorPipe_ < 0) {
        return;
    }
    const bool open = DrainPipe(errorPipe_, [this](std::string_view bytes) {
        errorOutput_.append(bytes);
        if (errorOutput_.size() > kKeptErrorBytes) {
            errorOutput_.erase(0, errorOutput_.size() - kKeptErrorBytes);
        }
    });
    if (!open) {
        ::close(std::exchange(errorPipe_, -1));
    }
}

void DownloaderProcess::ReadOutput() {
    if (outputPipe_ < 0) {
        return;
    }
    const bool open = DrainPipe(outputPipe_, [this](std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            if (outputLine_.size() < kLongestOutputLine) {
                outputLine_.append(piece.substr(0, kLongestOutputLine - outputLine_.size()));
            }
            if (end == std::string_view::npos) {
                return;
            }
            if (!outputLine_.empty() && outputLine_.back() == '\r') {
                outputLine_.pop_back();
            }
            if (outputHandler_ && !outputLine_.empty()) {
                outputHandler_(outputLine_);
            }
            outputLine_.clear();
            bytes.remove_prefix(end + 1);
        }
    });
    if (!open) {
        ::close(std::exchange(outputPipe_, -1));
    }
}

void DownloaderProcess::ClosePipes() {
    for (int* pipe : {&errorPipe_, &outputPipe_}) {
        if (*pipe >= 0) {
            ::close(std::exchange(*pipe, -1));
        }
    }
}

}  // namespace corvane::tasks
