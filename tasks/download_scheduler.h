#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "form/app_context.h"
#include "form/form_observer.h"
#include "form/worker.h"
#include "tasks/claimed_download.h"
#include "tasks/disk_guard.h"
#include "tasks/download_activity.h"
#include "util/wake_signal.h"

namespace corvane::tasks {

// Which list a scheduler walks and how its button behaves.
struct SchedulerSetup {
    form::ControlName list;
    form::ControlName button;
    form::ControlName statusLabel;
    bool requiresDownloader = false;  // refuse to start without bin/youtube.exe
    bool showsDownloadPage = false;   // switch 选择夹1 to "视频下载任务" on start
};

// Walks a download list and starts a download worker for each waiting row while fewer
// downloads run than 编辑框_同时下载数量 allows and the disk guard lets it, and for each
// failed row whose automatic retry is due (AutomaticRetries). A pass runs as
// soon as a slot is freed or a row is added to its list while a slot is free, and every
// 5 seconds at the latest; between passes the scheduler's thread sleeps. Each pass brings
// the status label's count of running downloads up to date, and the pass that finds the
// list's work over says in the status bar how many rows were done and how many failed.
class DownloadScheduler : private form::FormObserver {
public:
    // Starts the worker of one claimed download. The scheduler has already taken its slot
    // (DownloadActivity::TakeSlot); a worker that runs frees it on every way out. Returns
    // why the worker could not start, nothing when it runs: the scheduler then gives the
    // slot and the row back itself.
    using DownloadStarter = std::function<std::optional<std::string>(ClaimedDownload download)>;

    DownloadScheduler(form::AppContext& context, DownloadActivity& activity, DiskGuard& guard,
                      SchedulerSetup setup, DownloadStarter startDownload);
    ~DownloadScheduler() override;
    DownloadScheduler(const DownloadScheduler&) = delete;
    DownloadScheduler& operator=(const DownloadScheduler&) = delete;

    // The Start/Stop button ("开始下载" / "停止下载").
    void OnButton();

    // One pass over the list; the scheduler's thread repeats it when woken. False when a
    // download could not start: the scheduler stops, with its reason shown.
    bool RunPass();

    // True while the scheduler's thread runs (a stop takes effect at its next wait).
    bool Running() const { return slot_.Running(); }
    // Asks the scheduler's thread to stop, as the button's second click does.
    void Stop() { form::StopWorker(slot_.Get()); }

private:
    void RowsInserted(std::size_t list, std::size_t first, std::size_t count) override;
    long long Limit() const;
    // Sleeps until a pass can start a row, or the fallback pass is due.
    void WaitForWork(std::uint64_t seen);
    // "现有任务：" and the download slots in use now.
    std::string SlotsInUseText() const;
    // The status label's count brought up to date, keeping the line of the row started last.
    void ShowSlotsInUse();

    form::AppContext& context_;
    DownloadActivity& activity_;
    DiskGuard& guard_;
    SchedulerSetup setup_;
    DownloadStarter startDownload_;
    form::WorkerSlot slot_;
    util::WakeSignal wake_;
    // The end of the list's work was said; set again once the list has work again.
    std::atomic<bool> endSaid_{false};
    std::string endText_;  // what the end said, on the scheduler's worker only
};

}  // namespace corvane::tasks
