#include "tasks/download_engine.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "form/control_names.h"
#include "tasks/download_cache.h"
#include "tasks/download_list_commands.h"
#include "tasks/downloader_location.h"

namespace corvane::tasks {

namespace {

// How long an engine that goes away waits for its threads.
constexpr auto kStopBound = std::chrono::seconds(30);

// Polls `done` until it holds or `deadline` has passed; true when it holds.
template <typename Done>
bool WaitUntil(std::chrono::steady_clock::time_point deadline, Done done) {
    // The condition is tested before the clock, so work that has already ended counts as ended
    // even when the deadline has passed.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

DownloadEngine::DownloadEngine(form::AppContext& context, HaokanCheck haokanCheck)
    : DownloadEngine(context, std::move(haokanCheck), Seams{}) {}

DownloadEngine::DownloadEngine(form::AppContext& context, HaokanCheck haokanCheck, Seams seams,
                               VideoPageMedia fromPage)
    : context_(context),
      activity_(seams.elsewhereRetryDelay, std::move(seams.automaticRetryDelays)),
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
    // Unlike EndDownloads, this leaves the flag that ends downloads with their workers as it is.
    StopEverything(std::chrono::steady_clock::now() + kStopBound);
}

bool DownloadEngine::EndDownloads(std::chrono::steady_clock::time_point deadline) {
    // Must come before the stop: a worker that stops earlier would find the flag unset and leave
    // its downloader running.
    activity_.EndDownloadsWithWorkers();
    return StopEverything(deadline);
}

bool DownloadEngine::StopEverything(std::chrono::steady_clock::time_point deadline) {
    videoScheduler_.Stop();
    feedScheduler_.Stop();
    // Asking the workers now lets them wind down while the schedulers are waited for. The three
    // waits share one deadline, so time spent on the first is gone for the others.
    workers_.StopAll();
    // A scheduler's pass may start one more row before it reaches its next wait point:
    // the group is stopped again once the schedulers are gone.
    const bool schedulersEnded = WaitUntil(
        deadline, [this] { return !videoScheduler_.Running() && !feedScheduler_.Running(); });
    // Runs even when the schedulers missed the deadline, so that the workers are still asked to
    // stop and the ones left are counted for the message.
    const std::size_t workersLeft = workers_.StopAndWait(deadline);
    // The provisioning transfer runs on the downloader's own threads, not on a worker.
    const bool transferEnded =
        WaitUntil(deadline, [this] { return !provisioning_.TransferRunning(); });
    if (!schedulersEnded || workersLeft > 0 || !transferEnded) {
        std::fprintf(stderr,
                     "corvane: the download engine went with work still running (schedulers "
                     "%s, workers %zu, component transfer %s)\n",
                     schedulersEnded ? "ended" : "running", workersLeft,
                     transferEnded ? "ended" : "running");
        return false;
    }
    return true;
}

void DownloadEngine::RegisterCommands() {
    form::FormModel& form = context_.Form();
    // Each click begins or ends a run of downloads: the next run may say again that the
    // site seems changed.
    form.SetCommand("按钮_下载", [this] {
        // Comes before OnButton, so that workers started by this click report against the new run.
        // Both lists share one notice, so a click for either list resets it for both.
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
    // The report callback captures this engine, so the returned services must not be used after it
    // is gone.
    return {haokanCheck_,
            [this](std::string_view body) { reporter_.Report(dedup::kTaskReportPort, body); }};
}

void DownloadEngine::StartProvisioning() {
    // Provisioning joins the same group as the downloads, so StopEverything and Idle cover its
    // worker too. A start that fails is only logged.
    const form::WorkerStart start = workers_.Start([this](std::uint32_t) { provisioning_.Run(); });
    if (!start.Started()) {
        context_.AppendLog(form::WorkerStartFailureText(start.failure));
    }
}

std::optional<std::string> DownloadEngine::StartDownload(const WorkerSetup& setup,
                                                         ClaimedDownload download) {
    // The worker owns its copy of the claimed row, but setup is captured by reference and must
    // outlive the thread. The callers pass kVideoWorker and kFeedWorker, not temporaries.
    form::WorkerStart start = workers_.Start([this, &setup,
                                              download = std::move(download)](std::uint32_t) {
        DownloadWorker(context_, activity_, meter_, setup, fromPage_, showsProgress_, &siteChange_)
            .Run(download);
    });
    if (!start.Started()) {
        // The reason goes back to the scheduler that claimed the row; an empty optional means the
        // worker has started.
        return std::move(start.failure);
    }
    return std::nullopt;
}

std::string DownloadEngine::StartProblem() const {
    std::error_code error;
    // With an error code, exists returns false instead of throwing, so a path that cannot be
    // examined is reported as a missing downloader.
    if (!std::filesystem::exists(DownloaderPath(context_.RunFolder()), error)) {
        return std::string(kMissingDownloaderMessage);
    }
    return {};
}

bool DownloadEngine::Idle() const {
    // Schedulers are checked before workers: in the other order, a scheduler could start a worker
    // after the group was found empty and end before its own check, and the engine would look
    // idle.
    if (videoScheduler_.Running() || feedScheduler_.Running() || provisioning_.TransferRunning()) {
        return false;
    }
    return !workers_.AnyRunning();
}

}  // namespace corvane::tasks
