#include "tasks/download_worker.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <vector>

#include "dedup/tencent_download_check.h"
#include "form/control_names.h"
#include "form/folders.h"
#include "net/inet_http_request.h"
#include "tasks/cover_address.h"
#include "tasks/download_outputs.h"
#include "tasks/download_progress.h"
#include "tasks/download_scheduler.h"
#include "tasks/downloader_location.h"
#include "tasks/downloader_process.h"
#include "tasks/file_moves.h"
#include "tasks/stream_join.h"
#include "tasks/task_files.h"
#include "util/atomic_file.h"
#include "util/text.h"

namespace corvane::tasks {

const WorkerSetup kVideoWorker{
    form::controls::kDownloadList, 10, true, true, true, &VideoCoverAddress};
const WorkerSetup kFeedWorker{form::controls::kFeedList, 9, false, false, false, &FeedCoverAddress};

static_assert(form::inventory::kDownloadColumns[10] == "进度");
static_assert(form::inventory::kFeedColumns[9] == "进度");

namespace {

constexpr std::size_t kTitleColumn = 1;
constexpr std::size_t kCoverColumn = 3;
constexpr std::size_t kNicknameColumn = 9;
// A cover answer this small is an error page or nothing at all.
constexpr std::size_t kSmallestCover = 1001;
// A download result this small is no video.
constexpr std::uintmax_t kSmallestVideo = 1024;
// A cover larger than this is no cover; the fetch fails instead of filling the memory.
constexpr std::size_t kLargestCover = 20 * 1024 * 1024;
// Allowed to connect, and again for any stretch without progress.
constexpr int kCoverTimeoutSeconds = 15;
// How long a cover may still take once its video is downloaded.
constexpr auto kCoverGrace = std::chrono::seconds(3);
// The "进度" column changes at most this often per row, whatever the downloader prints.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
// Before the progress of a video's picture or sound when the two come apart, and while
// they are joined.
constexpr std::string_view kVideoPartLabel = "视频 ";
constexpr std::string_view kAudioPartLabel = "音频 ";
constexpr std::string_view kJoiningText = "合并音视频中";

// The slot the scheduler took for the worker's row: freed as soon as the row reads its final
// word, so the next waiting row starts while this worker still logs, and on any other way
// out (a stop) at the latest.
class RunningSlot {
public:
    explicit RunningSlot(DownloadActivity& activity) : activity_(activity) {}
    ~RunningSlot() { Free(); }
    RunningSlot(const RunningSlot&) = delete;
    RunningSlot& operator=(const RunningSlot&) = delete;

    void Free() {
        if (held_) {
            held_ = false;
            activity_.FreeSlot();
        }
    }

private:
    DownloadActivity& activity_;
    bool held_ = true;
};

std::uintmax_t SizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

}  // namespace

DownloadWorker::DownloadWorker(form::AppContext& context, DownloadActivity& activity,
                               TransferMeter& meter, const WorkerSetup& setup,
                               VideoPageMedia fromPage, bool showsProgress,
                               form::SiteChangeNotice* siteChange)
    : context_(context),
      activity_(activity),
      meter_(meter),
      setup_(setup),
      fromPage_(std::move(fromPage)),
      showsProgress_(showsProgress),
      siteChange_(siteChange) {}

void DownloadWorker::Run(std::size_t row) {
    RunningSlot slot(activity_);
    form::FormModel& form = context_.Form();
    const std::string title = form.Cell(setup_.list, row, kTitleColumn);
    if (setup_.tencentCheck && form.Checked("选择框_雷同检测_腾讯视频") &&
        dedup::TencentDownloadCheck(context_, setup_.list, row)) {
        return;  // a look-alike: the task file stays, no done marker
    }
    const std::string articleId = form.Cell(setup_.list, row, kArticleIdColumn);
    const Result result = Download(row, title, articleId);
    if (result.ending == Ending::kElsewhere) {
        activity_.PutOffRetry(articleId);
        SetRowCell(row, articleId, setup_.progressColumn, {});
        SetStatus(row, articleId, kStatusElsewhere);
        slot.Free();
        context_.AppendLog("另一个下载进程正在下载此视频，稍后重试：" + title);
        return;
    }
    if (result.ending == Ending::kFailed) {
        // The reason first: the status cell's tooltip shows it as soon as it reads "失败".
        SetRowCell(row, articleId, setup_.progressColumn, result.reason);
        SetStatus(row, articleId, kStatusFailed);
        slot.Free();
        context_.AppendLog("下载失败：" + title + "（" + result.reason + "）");
        return;
    }
    std::error_code error;
    if (setup_.deletesTaskFile) {
        std::filesystem::remove(TaskFilePath(context_.RunFolder(), articleId), error);
    }
    const std::filesystem::path marker = DoneMarkerPath(context_.RunFolder(), articleId);
    form::EnsureFolderPath(marker.parent_path());
    if (!util::WriteFileAtomically(marker, {})) {
        std::filesystem::remove(marker, error);
    }
    activity_.RememberSaved(articleId, result.savedFile);
    SetRowCell(row, articleId, setup_.progressColumn,
               SizeText(static_cast<std::int64_t>(result.savedSize)));
    SetStatus(row, articleId, kStatusDone);
}

DownloadWorker::Result DownloadWorker::Download(std::size_t row, const std::string& title,
                                                const std::string& articleId) {
    const auto failed = [](std::string reason) {
        return Result{Ending::kFailed, std::move(reason), {}, 0};
    };
    if (!IsArticleId(articleId)) {
        return failed("视频id无效：" + articleId);
    }
    // A video queued twice downloads once: the second row would write the same bin/ files.
    const DownloadActivity::Claim claim(activity_, articleId);
    if (!claim.Held()) {
        return failed("同一视频正在另一行下载");
    }
    const MediaLookup media = ResolveMedia(context_, articleId, fromPage_);
    if (!media.source.Found()) {
        const std::string reason = "无法解析播放地址（" + media.findings + "）";
        if (media.siteChanged && siteChange_ != nullptr) {
            siteChange_->Say(std::string(form::kSiteChangedMark) + "视频 " + articleId + " " +
                             reason);
        }
        return failed(reason);
    }
    const net::PlayStreams& streams = media.source.streams;
    // Only a web address goes to the downloader: anything else could read as an option.
    if (!IsWebAddress(streams.video) || (!streams.audio.empty() && !IsWebAddress(streams.audio))) {
        return failed("播放地址无效");
    }

    const std::string fileTitle = util::SafeFileNameComponent(title);
    const std::filesystem::path bin = context_.RunPath("bin");
    const std::filesystem::path coverFile =
        std::filesystem::path(context_.Form().Text("编辑框_保存目录")) / (fileTitle + ".jpg");
    // The claim above also keeps the cache cleanup off this download's files until saved.
    std::filesystem::path output;
    if (streams.audio.empty()) {
        const std::string outputName = WholeOutput(articleId);
        if (std::optional<Result> ended = FetchStream(
                row, articleId, streams.video, media.source.referer, outputName, {}, &coverFile)) {
            return *ended;
        }
        output = bin / outputName;
    } else {
        // Picture and sound apart: each downloaded (and resumed) on its own, then joined.
        if (std::string missing = MissingJoinTool(); !missing.empty()) {
            return failed(missing);
        }
        const std::string videoName = VideoPartOutput(articleId);
        const std::string audioName = AudioPartOutput(articleId);
        if (std::optional<Result> ended =
                FetchStream(row, articleId, streams.video, media.source.referer, videoName,
                            kVideoPartLabel, &coverFile)) {
            return *ended;
        }
        if (std::optional<Result> ended =
                FetchStream(row, articleId, streams.audio, media.source.referer, audioName,
                            kAudioPartLabel, nullptr)) {
            return *ended;
        }
        const std::string joinedName = JoinedOutput(articleId);
        if (showsProgress_) {
            SetRowCell(row, articleId, setup_.progressColumn, std::string(kJoiningText));
        }
        // A failed join keeps both parts in bin/ as downloaded, to be looked at or joined by
        // hand; they go only once the joined file holds both streams.
        const std::string joinFailure = JoinStreams(bin, videoName, audioName, joinedName);
        if (!joinFailure.empty()) {
            return failed(joinFailure);
        }
        std::error_code error;
        std::filesystem::remove(bin / videoName, error);
        std::filesystem::remove(bin / audioName, error);
        output = bin / joinedName;
    }

    // The downloader (and the join) have been waited for: the file is complete and closed,
    // nothing is left to settle before the move.
    const std::uintmax_t size = SizeOf(output);
    if (size < kSmallestVideo) {
        std::error_code error;
        std::filesystem::remove(output, error);
        return failed("下载结果只有 " + std::to_string(size) + " 字节");
    }
    const std::filesystem::path folder = DestinationFolder(row);
    if (!form::EnsureFolderPath(folder)) {
        return failed("无法创建保存目录：" + folder.string());
    }
    const std::optional<std::filesystem::path> saved =
        MoveToFreeName(output, folder / (fileTitle + ".mp4"));
    if (!saved) {
        return failed("无法移入保存目录，文件留在 " + output.string());
    }
    return {Ending::kSaved, {}, *saved, size};
}

std::optional<DownloadWorker::Result> DownloadWorker::FetchStream(
    std::size_t row, const std::string& articleId, const std::string& address,
    const std::string& referer, const std::string& outputName, std::string_view label,
    const std::filesystem::path* coverFile) {
    const form::AppConfig& config = context_.Config();
    std::vector<std::string> arguments = {address, "-o", outputName};
    if (!config.caBundle.empty()) {
        arguments.insert(arguments.end(), {"--ca-bundle", config.caBundle.string()});
    }
    if (!referer.empty()) {
        arguments.insert(arguments.end(), {"--referer", referer});
    }
    DownloaderProcess downloader;
    std::optional<TransferMeter::Transfer> transfer;
    auto lastShown = std::chrono::steady_clock::time_point{};
    downloader.SetOutputLineHandler([&](std::string_view line) {
        const std::optional<DownloadProgress> progress = ParseProgressLine(line);
        if (!progress) {
            return;
        }
        if (transfer) {
            transfer->SetSpeed(progress->bytesPerSecond);
        }
        const auto now = std::chrono::steady_clock::now();
        if (showsProgress_ && now - lastShown >= kProgressInterval) {
            lastShown = now;
            SetRowCell(row, articleId, setup_.progressColumn,
                       std::string(label) + ProgressText(*progress));
        }
    });
    const auto failed = [](std::string reason) {
        return Result{Ending::kFailed, std::move(reason), {}, 0};
    };
    std::string problem;
    if (!downloader.Start(DownloaderPath(context_.RunFolder()), arguments, context_.RunPath("bin"),
                          problem)) {
        return failed("下载器无法启动：" + problem);
    }
    transfer.emplace(meter_);
    if (coverFile != nullptr) {
        // The cover comes while the video downloads and never holds it up: once the
        // downloader has ended, a cover still on its way gets a short grace and is then
        // given up.
        std::optional<std::chrono::steady_clock::time_point> videoEnded;
        FetchCover(row, *coverFile, [&downloader, &videoEnded] {
            if (!downloader.Poll()) {
                return false;
            }
            if (downloader.Wait().OutputBusy()) {
                return true;  // tried again later, cover and all
            }
            const auto now = std::chrono::steady_clock::now();
            if (!videoEnded) {
                videoEnded = now;
            }
            return now - *videoEnded >= kCoverGrace;
        });
    }
    const DownloaderProcess::ExitStatus exit = downloader.Wait();
    transfer.reset();
    if (exit.OutputBusy()) {
        return Result{Ending::kElsewhere, {}, {}, 0};
    }
    if (!exit.Succeeded()) {
        const std::string reason = downloader.LastErrorLine();
        return failed((exit.exitedNormally ? "下载器退出码 " : "下载器被信号结束 ") +
                      std::to_string(exit.code) + (reason.empty() ? "" : "：" + reason));
    }
    return std::nullopt;
}

void DownloadWorker::FetchCover(std::size_t row, const std::filesystem::path& coverFile,
                                const std::function<bool()>& giveUp) {
    const std::string cover = context_.Form().Cell(setup_.list, row, kCoverColumn);
    if (cover.empty()) {
        return;
    }
    net::InetHttpRequestArgs request;
    request.url = setup_.coverAddress(cover);
    request.timeoutSeconds = kCoverTimeoutSeconds;
    request.maxBodyBytes = kLargestCover;
    request.giveUp = giveUp;
    const std::string picture = net::InetHttpRequest(request);
    if (!request.failureReason.empty()) {
        context_.AppendLog("封面下载失败：" + context_.Form().Cell(setup_.list, row, kTitleColumn) +
                           "（" + request.failureReason + "）");
        return;
    }
    if (picture.size() < kSmallestCover) {
        return;
    }
    form::EnsureFolderPath(coverFile.parent_path());
    util::WriteFileAtomically(coverFile, picture);
}

std::filesystem::path DownloadWorker::DestinationFolder(std::size_t row) const {
    form::FormModel& form = context_.Form();
    std::filesystem::path saveFolder = form.Text("编辑框_保存目录");
    if (!setup_.authorFolders || !form.Checked("选择框_作者昵称")) {
        return saveFolder;
    }
    std::string nickname = form.Cell(setup_.list, row, kNicknameColumn);
    std::erase(nickname, '?');
    // Rows loaded from disk and videos found in the site's answers carry no author.
    return nickname.empty() ? saveFolder : saveFolder / util::SafeFileNameComponent(nickname);
}

void DownloadWorker::SetRowCell(std::size_t row, const std::string& articleId, std::size_t column,
                                std::string text) {
    form::FormModel& form = context_.Form();
    if (form.Cell(setup_.list, row, kArticleIdColumn) == articleId) {
        form.SetCell(setup_.list, row, column, std::move(text));
    }
}

void DownloadWorker::SetStatus(std::size_t row, const std::string& articleId,
                               std::string_view status) {
    SetRowCell(row, articleId, kStatusColumn, std::string(status));
}

}  // namespace corvane::tasks
