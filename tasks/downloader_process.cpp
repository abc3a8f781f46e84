#include "tasks/downloader_process.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/stop_state.h"

extern char** environ;

namespace corvane::tasks {

namespace {

constexpr int kWaitSliceMilliseconds = 50;
constexpr std::size_t kKeptErrorBytes = 4096;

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
    CloseErrorPipe();
    if (pid_ > 0 && !reaped_) {
        // The process outlives its worker (a stop leaves downloads running); someone still
        // has to collect its exit status.
        const pid_t pid = pid_;
        try {
            std::thread([pid] {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::system_error&) {
            // Without a thread the exit is collected by nobody: a zombie until the process
            // ends, which is harmless.
        }
    }
}

bool DownloaderProcess::Start(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments,
                              const std::filesystem::path& workingFolder, std::string& problem) {
    Pipe errors;
    SpawnActions actions;
    if (!errors.Ok() || !actions.Ok()) {
        problem = std::strerror(errno);
        return false;
    }
    // The child's own folder is set in the child: the process-wide current folder is
    // shared by every worker and must never change.
    if (posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0) != 0 ||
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
    ::fcntl(errorPipe_, F_SETFL, ::fcntl(errorPipe_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool DownloaderProcess::Poll() {
    if (pid_ <= 0 || reaped_) {
        return true;
    }
    ReadErrorOutput();
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
        reaped_ = true;
        ReadErrorOutput();
        CloseErrorPipe();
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
    while (!Poll()) {
        if (errorPipe_ >= 0) {
            pollfd readable{errorPipe_, POLLIN, 0};
            ::poll(&readable, 1, kWaitSliceMilliseconds);
        } else {
            util::InterruptibleSleep(std::chrono::milliseconds(kWaitSliceMilliseconds));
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

void DownloaderProcess::ReadErrorOutput() {
    char buffer[4096];
    while (errorPipe_ >= 0) {
        const ssize_t got = ::read(errorPipe_, buffer, sizeof buffer);
        if (got > 0) {
            errorOutput_.append(buffer, static_cast<std::size_t>(got));
            if (errorOutput_.size() > kKeptErrorBytes) {
                errorOutput_.erase(0, errorOutput_.size() - kKeptErrorBytes);
            }
        } else if (got == 0) {
            CloseErrorPipe();  // the process closed its end
        } else if (errno != EINTR) {
            return;  // nothing more right now
        }
    }
}

void DownloaderProcess::CloseErrorPipe() {
    if (errorPipe_ >= 0) {
        ::close(errorPipe_);
        errorPipe_ = -1;
    }
}

}  // namespace corvane::tasks
