#include "tasks/download_engine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "form/control_names.h"
#include "tasks/download_cache.h"
#include "tasks/download_list_commands.h"

namespace corvane::tasks {

DownloadEngine::DownloadEngine(form::AppContext& context, HaokanCheck haokanCheck)
    : DownloadEngine(context, std::move(haokanCheck), Seams{}) {}

DownloadEngine::DownloadEngine(form::AppContext& context, HaokanCheck haokanCheck, Seams seams,
                               VideoPageMedia fromPage)
    : context_(context),
      activity_(seams.elsewhereRetryDelay),
      meter_(context.Form()),
      showsProgress_(seams.showsProgress),
      guard_(context, activity_),
      haokanCheck_(std::move(haokanCheck)),
      fromPage_(std::move(fromPage)),
      siteChange_(context),
      reporter_(context, std::move(seams.signClock), std::move(seams.reportPorts)),
      provisioning_(context),
      videoScheduler_(context, activity_, guard_,
                      {form::controls::kDownloadList, "按钮_下载", "标签_下载提示", true, true},
                      [this](ClaimedDownload download) {
                          return StartDownload(kVideoWorker, std::move(download));
                      }),
      feedScheduler_(context, activity_, guard_,
                     {form::controls::kFeedList, "按钮_开始下载",
                      form::controls::kFeedDownloadLabel, false, false},
                     [this](ClaimedDownload download) {
                         return StartDownload(kFeedWorker, std::move(download));
                     }) {}

DownloadEngine::~DownloadEngine() {
    videoScheduler_.Stop();
    feedScheduler_.Stop();
    {
        std::lock_guard lock(workersMutex_);
        for (const form::WorkerHandle& worker : workers_) {
            form::StopWorker(worker);
        }
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Idle() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void DownloadEngine::RegisterCommands() {
    form::FormModel& form = context_.Form();
    // Each click begins or ends a run of downloads: the next run may say again that the
    // site seems changed.
    form.SetCommand("按钮_下载", [this] {
        siteChange_.NewRun();
        videoScheduler_.OnButton();
    });
    form.SetCommand("按钮_开始下载", [this] {
        siteChange_.NewRun();
        feedScheduler_.OnButton();
    });
    form.SetCommand(form::controls::kClearDownloadCacheButton,
                    [this] { ClearDownloadCache(context_, activity_); });
    form.SetCommand(form::controls::kReinitDownloaderButton, [this] { StartProvisioning(); });
    form.SetCommand(form::CommandName::MenuItem("下载菜单", "重试失败任务"),
                    [this] { RetryFailedRows(context_, activity_, kVideoWorker); });
    form.SetCommand(form::CommandName::MenuItem("采集列表菜单", "重试失败任务"),
                    [this] { RetryFailedRows(context_, activity_, kFeedWorker); });
    form.SetCommand(form::CommandName::MenuItem("下载菜单", "打开所在文件夹"),
                    [this] { OpenSavedFolder(context_, activity_, kVideoWorker); });
    form.SetCommand(form::CommandName::MenuItem("采集列表菜单", "打开所在文件夹"),
                    [this] { OpenSavedFolder(context_, activity_, kFeedWorker); });
}

AdmissionServices DownloadEngine::Admission() {
    return {haokanCheck_,
            [this](std::string_view body) { reporter_.Report(dedup::kTaskReportPort, body); }};
}

void DownloadEngine::StartProvisioning() {
    Keep(form::StartWorker([this](std::uint32_t) { provisioning_.Run(); }));
}

std::optional<std::string> DownloadEngine::StartDownload(const WorkerSetup& setup,
                                                         ClaimedDownload download) {
    form::WorkerHandle worker;
    try {
        worker = form::StartWorker([this, &setup, download = std::move(download)](std::uint32_t) {
            DownloadWorker(context_, activity_, meter_, setup, fromPage_, showsProgress_,
                           &siteChange_)
                .Run(download);
        });
    } catch (const std::exception& error) {
        return error.what();
    }
    Keep(worker);
    return std::nullopt;
}

void DownloadEngine::Keep(form::WorkerHandle worker) {
    std::lock_guard lock(workersMutex_);
    std::erase_if(workers_, [](const form::WorkerHandle& kept) { return !kept->Running(); });
    workers_.push_back(std::move(worker));
}

bool DownloadEngine::Idle() const {
    if (videoScheduler_.Running() || feedScheduler_.Running() || provisioning_.TransferRunning()) {
        return false;
    }
    std::lock_guard lock(workersMutex_);
    return std::none_of(workers_.begin(), workers_.end(),
                        [](const form::WorkerHandle& worker) { return worker->Running(); });
}

}  // namespace corvane::tasks
