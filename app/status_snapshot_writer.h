#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/status_snapshot.h"
#include "form/app_context.h"
#include "form/worker.h"

namespace corvane::app {

// The snapshot file of this process, rewritten only when the counts differ from those it
// last wrote: the file's time then says when the counts last changed, and a program idle
// for hours costs the disk nothing.
class StatusSnapshotFile {
public:
    enum class Outcome { kUnchanged, kWritten, kFailed };

    explicit StatusSnapshotFile(std::filesystem::path file) : file_(std::move(file)) {}

    // A failed write is tried again at the next call, whatever the counts.
    Outcome Update(const DownloadCounts& counts);

    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    std::optional<DownloadCounts> written_;
};

// Keeps data/corvane.status up to date while the program runs, with or without a window,
// so that `corvane --status` and deployment scripts can see how the downloads stand
// without asking the running process. A worker counts the rows of both download lists
// every `interval` and rewrites the file (atomically) only when a count changed. Once a
// minute it also hands the memory the allocator holds free back to the system
// (platform::ReturnFreedMemory), since it is the one worker that runs all the time.
class StatusSnapshotWriter {
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{3000};

    explicit StatusSnapshotWriter(form::AppContext& context,
                                  std::chrono::milliseconds interval = kDefaultInterval);
    // Stops the worker; once this returns the worker touches neither the form nor the file.
    ~StatusSnapshotWriter();
    StatusSnapshotWriter(const StatusSnapshotWriter&) = delete;
    StatusSnapshotWriter& operator=(const StatusSnapshotWriter&) = delete;

    // Starts the worker (a second call does nothing); false, and a line in the log, when no
    // thread could be made for it.
    bool Start();

private:
    struct Shared;

    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds interval_;
    form::WorkerSlot worker_;
};

}  // namespace corvane::app
