#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "form/app_context.h"
#include "form/worker.h"
#include "tasks/disk_guard.h"
#include "tasks/download_activity.h"

namespace corvane::tasks {

// Status words of column 5 of both download lists.
inline constexpr std::string_view kStatusDownloading = "下载中";
inline constexpr std::string_view kStatusDone = "完成";
inline constexpr std::string_view kStatusLookAlike = "雷同";
inline constexpr std::string_view kStatusFailed = "失败";
// Another process is downloading the same file: the row waits and is tried again later.
inline constexpr std::string_view kStatusElsewhere = "他处下载中";
inline constexpr std::size_t kStatusColumn = 5;

// Which list a scheduler walks and how its button behaves.
struct SchedulerSetup {
    form::ControlName list;
    form::ControlName button;
    form::ControlName statusLabel;
    bool requiresDownloader = false;  // refuse to start without bin/youtube.exe
    bool showsDownloadPage = false;   // switch 选择夹1 to "视频下载任务" on start
};

// Walks a download list over and over and starts a download worker for each waiting row
// while fewer downloads run than 编辑框_同时下载数量 allows and the disk guard lets it.
class DownloadScheduler {
public:
    // Starts the worker of one row. The scheduler has already counted it in
    // DownloadActivity::running; the worker takes one off on every way out.
    using RowWorkerStarter = std::function<form::WorkerHandle(std::size_t row)>;

    DownloadScheduler(form::AppContext& context, DownloadActivity& activity, DiskGuard& guard,
                      SchedulerSetup setup, RowWorkerStarter startRow);

    // The Start/Stop button ("开始下载" / "停止下载").
    void OnButton();

    // One pass over the list; the scheduler's thread repeats it every 5 seconds.
    void RunPass();

    // True while the scheduler's thread runs (a stop takes effect at its next wait).
    bool Running() const { return slot_.Running(); }
    // Asks the scheduler's thread to stop, as the button's second click does.
    void Stop() { form::StopWorker(slot_.Get()); }

private:
    form::AppContext& context_;
    DownloadActivity& activity_;
    DiskGuard& guard_;
    SchedulerSetup setup_;
    RowWorkerStarter startRow_;
    form::WorkerSlot slot_;
};

}  // namespace corvane::tasks
