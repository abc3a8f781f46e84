#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "app/form/app_context.h"
#include "app/form/worker.h"
#include "dedup/dedup_service_report.h"
#include "tasks/disk_guard.h"
#include "tasks/download_activity.h"
#include "tasks/download_scheduler.h"
#include "tasks/download_worker.h"
#include "tasks/downloader_provisioning.h"
#include "tasks/task_store.h"

namespace corvane::tasks {

// The download queue and engine put together: the task store with its admission services,
// both schedulers with their workers, the disk guard, the download cache cleanup and the
// provisioning of bin/youtube.exe. Lives as long as the window: workers it started are
// never joined and use it until they end.
class DownloadEngine {
public:
    // The Haokan admission check (true: the video may be admitted); empty admits all.
    using HaokanCheck = std::function<bool(std::string_view title, std::string_view nickname)>;

    // What tests replace: the signing clock and the ports of the de-duplication service.
    struct Seams {
        dedup::SignClock signClock;
        dedup::DedupReporter::PortMap reportPorts;
    };

    DownloadEngine(form::AppContext& context, HaokanCheck haokanCheck, Seams seams = {});
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // 按钮_下载, 按钮_开始下载, 按钮6 (清理下载缓存), 按钮7 (重新初始化下载引擎) and the
    // commands of the menu 下载菜单.
    void RegisterCommands();

    // Starts ProvisionDownloader on a worker, as the window's creation does.
    void StartProvisioning();

    TaskStore& Store() { return store_; }
    dedup::DedupReporter& Reporter() { return reporter_; }
    DownloadActivity& Activity() { return activity_; }
    const DownloaderProvisioning& Provisioning() const { return provisioning_; }

    // True when neither scheduler, no download worker and no provisioning run is running.
    bool Idle() const;

private:
    form::WorkerHandle StartRow(const WorkerSetup& setup, std::size_t row);
    void Keep(form::WorkerHandle worker);

    form::AppContext& context_;
    DownloadActivity activity_;
    DiskGuard guard_;
    dedup::DedupReporter reporter_;
    TaskStore store_;
    DownloaderProvisioning provisioning_;
    DownloadScheduler videoScheduler_;
    DownloadScheduler feedScheduler_;

    mutable std::mutex workersMutex_;
    std::vector<form::WorkerHandle> workers_;  // download and provisioning workers
};

}  // namespace corvane::tasks
