#include "tasks/downloader_process.h"

#include <chrono>
#include <utility>

#include "util/stop_state.h"

namespace corvane::tasks {

namespace {

// How long one wait lasts before the worker's stop request is looked at again.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
constexpr std::size_t kKeptErrorBytes = 4096;
// A line longer than this is no progress line; its rest is dropped up to the next line end.
constexpr std::size_t kLongestOutputLine = 4096;

DownloaderProcess::ExitStatus FromPlatform(const platform::ExitStatus& status) {
    DownloaderProcess::ExitStatus exit;
    exit.exitedNormally = status.exitedNormally;
    exit.code = status.code;
    return exit;
}

// The downloader ends a stopped download within a second and a half by itself.
constexpr std::chrono::milliseconds kStopGrace{2000};

}  // namespace

DownloaderProcess::~DownloaderProcess() {
    const bool ends =
        endsWithOwner_ || (endsWithOwnerWhen_ != nullptr && endsWithOwnerWhen_->load());
    if (!ends) {
        // The process outlives its worker (a stop leaves downloads running): someone still
        // has to read its progress lines and collect its exit status.
        process_.LeaveRunningWhenDestroyed();
        return;
    }
    // Asked first, so that it writes its resume record and removes its lock file; killed
    // when it does not end in time. Either way it is gone before its owner is: whatever it
    // was writing is no longer written to once this returns.
    process_.Terminate(kStopGrace);
}

bool DownloaderProcess::Start(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments,
                              const std::filesystem::path& workingFolder, std::string& problem) {
    platform::SpawnOptions options;
    options.program = program;
    options.arguments = arguments;
    options.workingFolder = workingFolder;
    options.output = platform::ChildStream::kCapture;
    options.errors = platform::ChildStream::kCapture;
    options.onOutput = [this](std::string_view bytes) { SplitOutput(bytes); };
    options.onErrors = [this](std::string_view bytes) { KeepErrorOutput(bytes); };
    platform::SpawnResult started = platform::ChildProcess::Spawn(std::move(options));
    if (!started.Ok()) {
        problem = started.failure;
        return false;
    }
    process_ = std::move(started.process);
    return true;
}

bool DownloaderProcess::Poll() {
    return process_.Poll().has_value();
}

DownloaderProcess::ExitStatus DownloaderProcess::Wait() {
    for (;;) {
        if (const auto status = process_.Wait(std::chrono::steady_clock::now() + kWaitSlice)) {
            return FromPlatform(*status);
        }
        util::ThrowIfStopRequested();
    }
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

void DownloaderProcess::KeepErrorOutput(std::string_view bytes) {
    errorOutput_.append(bytes);
    if (errorOutput_.size() > kKeptErrorBytes) {
        errorOutput_.erase(0, errorOutput_.size() - kKeptErrorBytes);
    }
}

void DownloaderProcess::SplitOutput(std::string_view bytes) {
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
}

}  // namespace corvane::tasks
