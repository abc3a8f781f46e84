#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dedup/dedup_service_report.h"
#include "form/app_context.h"
#include "form/worker.h"
#include "form/worker_group.h"
#include "tasks/disk_guard.h"
#include "tasks/download_activity.h"
#include "tasks/download_scheduler.h"
#include "tasks/download_worker.h"
#include "tasks/downloader_provisioning.h"
#include "tasks/task_store.h"
#include "tasks/transfer_meter.h"

namespace corvane::tasks {

// The download engine put together: both schedulers with their workers, the disk guard,
// the download cache cleanup, the provisioning of bin/youtube.exe and the admission
// services the task store runs (the Haokan check it is given and the report to the
// de-duplication service). Lives as long as the window: workers it started are never
// joined and use it until they end.
class DownloadEngine {
public:
    // The Haokan admission check (true: the video may be admitted); empty admits all.
    using HaokanCheck = std::function<bool(std::string_view title, std::string_view nickname)>;

    // What tests replace: the signing clock and the ports of the de-duplication service.
    struct Seams {
        dedup::SignClock signClock;
        dedup::DedupReporter::PortMap reportPorts;
        // How long a row whose file another process downloads waits before its next try.
        std::chrono::milliseconds elsewhereRetryDelay = std::chrono::seconds(30);
        // When a failed row is tried again by itself (AutomaticRetries).
        std::vector<std::chrono::steady_clock::duration> automaticRetryDelays =
            AutomaticRetries::DefaultDelays();
        // Off only to measure what the "进度" column costs.
        bool showsProgress = true;
    };

    DownloadEngine(form::AppContext& context, HaokanCheck haokanCheck);
    // `fromPage`: where workers turn when the article-information API gives no media address
    // (the video's page in the browser); empty: nowhere.
    DownloadEngine(form::AppContext& context, HaokanCheck haokanCheck, Seams seams,
                   VideoPageMedia fromPage = {});
    // Stops its workers and waits (bounded) until they are gone. The program itself never
    // gets here, it ends at once; an engine that goes away earlier, as in tests, must not
    // leave threads working on freed state.
    ~DownloadEngine();
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // 按钮_下载, 按钮_开始下载, 按钮6 (清理下载缓存), 按钮7 (重新初始化下载引擎), and
    // 重试失败任务 and 打开所在文件夹 of both lists' menus.
    void RegisterCommands();

    // What the task store runs on admission: the Haokan check and the task report to the
    // de-duplication service (port 9000).
    AdmissionServices Admission();

    // Starts ProvisionDownloader on a worker, as the window's creation does.
    void StartProvisioning();

    dedup::DedupReporter& Reporter() { return reporter_; }
    DownloadActivity& Activity() { return activity_; }
    const DownloaderProvisioning& Provisioning() const { return provisioning_; }

    // Why 按钮_下载 would start nothing now (the downloader is missing); empty when it would.
    std::string StartProblem() const;

    // True when neither scheduler, no download worker and no provisioning run is running.
    bool Idle() const;

    // Shutting down without a window: stops both schedulers and every worker, ends the
    // downloader processes with their workers (each keeps its part file, so the next start
    // resumes it) and waits until all have ended or `deadline` passed. True when they have.
    bool EndDownloads(std::chrono::steady_clock::time_point deadline);

private:
    // Stops what runs and waits, at most until `deadline`; says on standard error what
    // is left. True when nothing is.
    bool StopEverything(std::chrono::steady_clock::time_point deadline);
    std::optional<std::string> StartDownload(const WorkerSetup& setup, ClaimedDownload download);

    form::AppContext& context_;
    DownloadActivity activity_;
    TransferMeter meter_;
    const bool showsProgress_;
    DiskGuard guard_;
    HaokanCheck haokanCheck_;
    VideoPageMedia fromPage_;
    form::SiteChangeNotice siteChange_;
    dedup::DedupReporter reporter_;
    DownloaderProvisioning provisioning_;
    DownloadScheduler videoScheduler_;
    DownloadScheduler feedScheduler_;
    form::WorkerGroup workers_;  // download and provisioning workers
};

}  // namespace corvane::tasks
