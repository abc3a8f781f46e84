#include "tasks/download_scheduler.h"

#include <chrono>
#include <string>
#include <system_error>

#include "form/control_names.h"
#include "form/pumped_delay.h"
#include "form/site_change_notice.h"
#include "form/start_stop_button.h"
#include "tasks/downloader_location.h"
#include "util/text.h"

namespace corvane::tasks {

namespace {
namespace columns = form::download_columns;
namespace status = form::download_status;
constexpr std::string_view kStartText = "开始下载";
constexpr std::string_view kStopText = "停止下载";
constexpr std::string_view kSlotsInUse = "现有任务：";
// The fallback pass: rows put off by their retry delay, a limit raised in the window.
constexpr auto kPassInterval = std::chrono::seconds(5);
// Between two starts of one pass: the downloaders do not all hit the servers at once.
constexpr auto kBetweenStarts = std::chrono::milliseconds(20);
}  // namespace

DownloadScheduler::DownloadScheduler(form::AppContext& context, DownloadActivity& activity,
                                     DiskGuard& guard, SchedulerSetup setup,
                                     DownloadStarter startDownload)
    : context_(context),
      activity_(activity),
      guard_(guard),
      setup_(setup),
      startDownload_(std::move(startDownload)) {
    activity_.AddScheduler(&wake_);
    context_.Form().AddObserver(this);
}

DownloadScheduler::~DownloadScheduler() {
    context_.Form().RemoveObserver(this);
    activity_.RemoveScheduler(&wake_);
}

void DownloadScheduler::OnButton() {
    form::FormModel& form = context_.Form();
    if (form.Text(setup_.button) == kStartText && setup_.requiresDownloader) {
        std::error_code error;
        if (!std::filesystem::exists(DownloaderPath(context_.RunFolder()), error)) {
            context_.Ui().ShowMessage(kMissingDownloaderMessage);
            return;
        }
    }
    bool started = form::ClickStartStopButton(context_, setup_.button, kStartText, kStopText, slot_,
                                              [this](std::uint32_t) {
                                                  while (true) {
                                                      // Taken before the pass: a wake-up
                                                      // during it brings the next one.
                                                      const std::uint64_t seen = wake_.Count();
                                                      if (!RunPass()) {
                                                          return;
                                                      }
                                                      WaitForWork(seen);
                                                  }
                                              })
                       .started;
    if (started) {
        endSaid_.store(false);
    }
    if (started && setup_.showsDownloadPage) {
        form.SetSelection("选择夹1", 3);
    }
}

void DownloadScheduler::RowsInserted(std::size_t list, std::size_t, std::size_t) {
    if (list == setup_.list.Index()) {
        wake_.Notify();
    }
}

long long DownloadScheduler::Limit() const {
    return util::LeadingInteger(context_.Form().Text("编辑框_同时下载数量"));
}

void DownloadScheduler::WaitForWork(std::uint64_t seen) {
    const auto fallback = util::WakeSignal::Clock::now() + kPassInterval;
    while (wake_.WaitUntil(seen, fallback)) {
        seen = wake_.Count();
        // A row added while every slot is held could not start: no pass for it.
        if (activity_.Running() < Limit()) {
            return;
        }
    }
}

bool DownloadScheduler::RunPass() {
    form::FormModel& form = context_.Form();
    std::size_t rows = form.RowCount(setup_.list);
    if (rows == 0) {
        form.SetText(setup_.statusLabel, "当前没有待下载视频");
        return true;
    }
    // What the walk saw of the list: whether any row is still to finish, and the final words.
    bool unfinished = false;
    std::size_t done = 0;
    std::size_t failed = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        std::string rowStatus = form.Cell(setup_.list, row, columns::kStatus);
        if (rowStatus == status::kDone) {
            ++done;
            continue;
        }
        // A failed row is taken again once its automatic retry is due; otherwise it waits
        // for the user, as a look-alike does.
        const bool retryDue =
            rowStatus == status::kFailed &&
            activity_.Retries().Due(form.Cell(setup_.list, row, columns::kArticleId));
        if (rowStatus == status::kFailed && !retryDue) {
            ++failed;
            continue;
        }
        if (rowStatus == status::kLookAlike) {
            continue;
        }
        unfinished = true;
        // Its worker holds its slot until the row reads its final word.
        if (rowStatus == status::kDownloading) {
            continue;
        }
        // Not counted as running: this program spends nothing on it until it is tried again.
        if (rowStatus == status::kElsewhere &&
            !activity_.RetryDue(form.Cell(setup_.list, row, columns::kArticleId))) {
            continue;
        }
        // A waiting row without a free slot: the list is not done, and the slot count is
        // what the label says now. The other list's scheduler may have taken the last slot
        // since the check.
        const long long limit = Limit();
        if (activity_.Running() >= limit || !activity_.TakeSlot(limit)) {
            ShowSlotsInUse();
            return true;
        }
        // Claimed and copied in one step, so a row changed meanwhile (list cleared or
        // reloaded) is not started, and the worker never reads the list again.
        const std::optional<std::vector<std::string>> cells = form.ClaimRow(
            setup_.list, row, columns::kStatus, rowStatus, std::string(status::kDownloading));
        if (!cells) {
            activity_.FreeSlot();
            continue;
        }
        ClaimedDownload download = ClaimedDownload::FromCells(row, *cells);
        const std::string title = download.title;
        if (retryDue) {
            const int retry = activity_.Retries().Begin(download.articleId);
            context_.AppendLog("自动重试失败任务（第 " + std::to_string(retry) + " 次）：" + title);
        }
        ClaimedRow claimed(form, setup_.list, download);
        if (std::optional<std::string> failure = startDownload_(std::move(download))) {
            // Nothing runs for the row: it waits again, and its slot is free again.
            claimed.CompareAndSet(columns::kStatus, status::kDownloading, std::move(rowStatus));
            activity_.FreeSlot();
            const std::string reason = "无法启动下载线程（" + *failure + "），已停止下载";
            form.SetText(setup_.statusLabel, reason);
            context_.AppendLog(reason + "：" + title);
            form.SetText(setup_.button, std::string(kStartText));
            return false;
        }
        form.SetText(setup_.statusLabel, SlotsInUseText() + "\r\n下载" + std::to_string(row + 1) +
                                             "/" + std::to_string(rows) + "：" + title);
        guard_.Wait();
        form::PumpedDelay(kBetweenStarts);
    }
    if (unfinished) {
        ShowSlotsInUse();
        // The list has work again: an end said before is no longer true.
        if (endSaid_.exchange(false) && !endText_.empty()) {
            form.CompareAndSetText(form::controls::kStatusBar, endText_, "");
        }
        return true;
    }
    // Nothing waits and nothing of this list runs: said once, until the list has work again.
    form.SetText(setup_.statusLabel, SlotsInUseText());
    if (!endSaid_.exchange(true)) {
        std::string said =
            "全部完成：" + std::to_string(done) + " 个，失败 " + std::to_string(failed) + " 个";
        // A change of the site, said once per run, stays in sight: it is why rows failed.
        const std::string shown = form.Text(form::controls::kStatusBar);
        if (shown.starts_with(form::kSiteChangedMark)) {
            said += "；" + shown;
        }
        endText_ = said;
        form.SetText(form::controls::kStatusBar, std::move(said));
    }
    return true;
}

std::string DownloadScheduler::SlotsInUseText() const {
    return std::string(kSlotsInUse) + std::to_string(activity_.Running());
}

void DownloadScheduler::ShowSlotsInUse() {
    form::FormModel& form = context_.Form();
    // The line of the row started last stays below the count while it is the count's.
    const std::string shown = form.Text(setup_.statusLabel);
    const std::size_t lineEnd = shown.find("\r\n");
    const std::string rest = shown.starts_with(kSlotsInUse) && lineEnd != std::string::npos
                                 ? shown.substr(lineEnd)
                                 : std::string();
    form.SetText(setup_.statusLabel, SlotsInUseText() + rest);
}

}  // namespace corvane::tasks
