#include "app/status_snapshot_writer.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>

#include "app/status_snapshot.h"
#include "form/pumped_delay.h"
#include "platform/heap_arenas.h"
#include "platform/process_identity.h"
#include "util/atomic_file.h"

namespace corvane::app {

namespace {
// A soak's service that kept what bursts of work left freed grew 3.8 MB an hour; handing it
// back once a minute, it grew none.
constexpr std::chrono::seconds kFreedMemoryInterval{60};
}  // namespace

StatusSnapshotFile::Outcome StatusSnapshotFile::Update(const DownloadCounts& counts) {
    if (written_ == counts) {
        return Outcome::kUnchanged;
    }
    StatusSnapshot snapshot;
    snapshot.processId = platform::CurrentProcessId();
    snapshot.updated = std::time(nullptr);
    snapshot.counts = counts;
    // A crash of the program keeps either snapshot whole; a power loss may lose the last
    // one, which says nothing the next start does not count again.
    if (!util::WriteFileAtomically(file_, StatusSnapshotText(snapshot),
                                   util::Durability::kProcessCrashSafe)) {
        written_.reset();
        return Outcome::kFailed;
    }
    written_ = counts;
    return Outcome::kWritten;
}

// What the worker shares with its owner. The worker is never joined, so it holds this
// rather than the owner; `context` is cleared under the mutex when the owner goes.
struct StatusSnapshotWriter::Shared {
    explicit Shared(form::AppContext& owner)
        : context(&owner), file(StatusSnapshotPath(owner.RunFolder())) {}

    // One round: count, and write when a count changed. False once the owner has gone.
    bool WriteWhenChanged() {
        std::lock_guard lock(mutex);
        if (context == nullptr) {
            return false;
        }
        switch (file.Update(CountDownloadRows(context->Form()))) {
            case StatusSnapshotFile::Outcome::kWritten:
                failureLogged = false;
                break;
            case StatusSnapshotFile::Outcome::kFailed:
                // Said once, not every round: the next rounds try again quietly.
                if (!failureLogged) {
                    failureLogged = true;
                    context->AppendLog("无法写入状态文件：" + file.File().string());
                }
                break;
            case StatusSnapshotFile::Outcome::kUnchanged:
                break;
        }
        return true;
    }

    std::mutex mutex;
    form::AppContext* context;
    StatusSnapshotFile file;
    bool failureLogged = false;
};

StatusSnapshotWriter::StatusSnapshotWriter(form::AppContext& context,
                                           std::chrono::milliseconds interval)
    : shared_(std::make_shared<Shared>(context)), interval_(interval) {}

StatusSnapshotWriter::~StatusSnapshotWriter() {
    form::StopWorker(worker_.Get());
    // Waits for a round in progress, at most one count and one small write.
    std::lock_guard lock(shared_->mutex);
    shared_->context = nullptr;
}

bool StatusSnapshotWriter::Start() {
    if (worker_.Running()) {
        return true;
    }
    form::WorkerStart start =
        form::StartWorker([shared = shared_, interval = interval_](std::uint32_t) {
            auto lastTrim = std::chrono::steady_clock::now();
            while (shared->WriteWhenChanged()) {
                // The program's one steady worker also hands freed memory back now and then.
                if (std::chrono::steady_clock::now() - lastTrim >= kFreedMemoryInterval) {
                    platform::ReturnFreedMemory();
                    lastTrim = std::chrono::steady_clock::now();
                }
                form::PumpedDelay(interval);
            }
        });
    if (!start.Started()) {
        std::lock_guard lock(shared_->mutex);
        shared_->context->AppendLog("无法创建状态文件线程（" + start.failure + "）");
        return false;
    }
    worker_.Set(std::move(start.worker));
    return true;
}

}  // namespace corvane::app
