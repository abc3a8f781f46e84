#include "tasks/download_worker.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <vector>

#include "dedup/tencent_download_check.h"
#include "form/control_names.h"
#include "form/folders.h"
#include "form/list_vocabulary.h"
#include "net/inet_http_request.h"
#include "tasks/cover_address.h"
#include "tasks/download_outputs.h"
#include "tasks/download_progress.h"
#include "tasks/downloader_location.h"
#include "tasks/downloader_process.h"
#include "tasks/file_moves.h"
#include "tasks/stream_join.h"
#include "tasks/task_files.h"
#include "util/atomic_file.h"
#include "util/text.h"

namespace corvane::tasks {

const WorkerSetup kVideoWorker{form::controls::kDownloadList,
                               form::download_columns::kDownloadProgress,
                               true,
                               true,
                               true,
                               &VideoCoverAddress};
const WorkerSetup kFeedWorker{
    form::controls::kFeedList, form::download_columns::kFeedProgress, false, false, false,
    &FeedCoverAddress};

namespace {

namespace columns = form::download_columns;
namespace status = form::download_status;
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

void DownloadWorker::Run(const ClaimedDownload& download) {
    RunningSlot slot(activity_);
    form::FormModel& form = context_.Form();
    ClaimedRow row(form, setup_.list, download);
    const std::string& title = download.title;
    const std::string& articleId = download.articleId;
    // Saved already in this run (a row loaded again from a task file whose done marker could
    // not be written): downloading it again would only save a second copy.
    if (const std::optional<std::filesystem::path> saved = activity_.SavedFile(articleId)) {
        row.Set(setup_.progressColumn, "本次运行已保存：" + saved->filename().string());
        row.Set(columns::kStatus, std::string(status::kDone));
        return;
    }
    if (setup_.tencentCheck && form.Checked("选择框_雷同检测_腾讯视频")) {
        if (const std::optional<int> lookAlikes = dedup::TencentLookAlikes(context_, title)) {
            row.Set(columns::kTencent, std::to_string(*lookAlikes));
            if (*lookAlikes > 0) {
                row.Set(columns::kStatus, std::string(status::kLookAlike));
                return;  // the task file stays, no done marker
            }
        }
    }
    const Result result = Download(download, row);
    if (result.ending == Ending::kElsewhere) {
        activity_.PutOffRetry(articleId);
        row.Set(setup_.progressColumn, {});
        row.Set(columns::kStatus, std::string(status::kElsewhere));
        slot.Free();
        context_.AppendLog("另一个下载进程正在下载此视频，稍后重试：" + title);
        return;
    }
    if (result.ending == Ending::kFailed) {
        // The reason first: the status cell's tooltip shows it as soon as it reads "失败".
        row.Set(setup_.progressColumn, result.reason);
        activity_.Retries().Failed(articleId, result.mayPass);
        row.Set(columns::kStatus, std::string(status::kFailed));
        slot.Free();
        context_.AppendLog("下载失败：" + title + "（" + result.reason + "）");
        return;
    }
    activity_.Retries().Forget(articleId);
    activity_.RememberSaved(articleId, result.savedFile);
    std::string sizeText = SizeText(static_cast<std::int64_t>(result.savedSize));
    if (const std::string problem = RecordDone(articleId); !problem.empty()) {
        // The video is saved; only its record is not. Said where the size is shown.
        context_.AppendLog(problem + "：" + title);
        sizeText += "（" + problem + "）";
    }
    row.Set(setup_.progressColumn, std::move(sizeText));
    row.Set(columns::kStatus, std::string(status::kDone));
    // The log file is where hours of unattended downloading are read back: every saved
    // video is there, not only the failures.
    context_.AppendLog("下载完成：" + title + " → " + result.savedFile.string() + " (" +
                       SizeText(static_cast<std::int64_t>(result.savedSize)) + ")");
}

std::string DownloadWorker::RecordDone(const std::string& articleId) {
    const std::filesystem::path marker = DoneMarkerPath(context_.RunFolder(), articleId);
    if (!form::EnsureFolderPath(marker.parent_path()) || !util::WriteFileAtomically(marker, {})) {
        // Without a marker the task file is what keeps the video known as queued: it stays,
        // and this run remembers the video as saved.
        return "完成标记写入失败，任务文件保留：" + marker.string();
    }
    if (!setup_.deletesTaskFile) {
        return {};
    }
    const std::filesystem::path taskFile = TaskFilePath(context_.RunFolder(), articleId);
    std::error_code error;
    std::filesystem::remove(taskFile, error);
    if (error) {
        // Harmless for the queue: the marker keeps the video from being downloaded again.
        return "任务文件删除失败：" + taskFile.string() + "（" + error.message() + "）";
    }
    return {};
}

DownloadWorker::Result DownloadWorker::Download(const ClaimedDownload& download, ClaimedRow& row) {
    const std::string& articleId = download.articleId;
    if (!IsArticleId(articleId)) {
        return Result::Failed("视频id无效：" + articleId, false);
    }
    // A video queued twice downloads once: the second row would write the same bin/ files.
    const DownloadActivity::Claim claim(activity_, articleId);
    if (!claim.Held()) {
        return Result::Failed("同一视频正在另一行下载", false);
    }
    const std::filesystem::path bin = context_.RunPath("bin");
    // A download that finished but could not be moved (a full save folder, a kill between
    // the two) left its whole file in bin/: the downloader names a file so only once it
    // holds every byte and is on the disk. The next try moves it instead of fetching it
    // again.
    if (const std::filesystem::path finished = bin / WholeOutput(articleId);
        SizeOf(finished) >= kSmallestVideo) {
        return Save(download, finished);
    }
    const MediaLookup media = ResolveMedia(context_, articleId, fromPage_);
    if (!media.source.Found()) {
        const std::string reason = "无法解析播放地址（" + media.findings + "）";
        if (media.siteChanged && siteChange_ != nullptr) {
            siteChange_->Say(std::string(form::kSiteChangedMark) + "视频 " + articleId + " " +
                             reason);
        }
        return Result::Failed(reason);
    }
    const net::PlayStreams& streams = media.source.streams;
    // Only a web address goes to the downloader: anything else could read as an option.
    if (!IsWebAddress(streams.video) || (!streams.audio.empty() && !IsWebAddress(streams.audio))) {
        return Result::Failed("播放地址无效");
    }

    const std::string fileTitle = util::SafeFileNameComponent(download.title);
    const std::filesystem::path coverFile =
        std::filesystem::path(context_.Form().Text("编辑框_保存目录")) / (fileTitle + ".jpg");
    // The claim above also keeps the cache cleanup off this download's files until saved.
    std::filesystem::path output;
    if (streams.audio.empty()) {
        const std::string outputName = WholeOutput(articleId);
        if (std::optional<Result> ended = FetchStream(
                download, row, streams.video, media.source.referer, outputName, {}, &coverFile)) {
            return *ended;
        }
        output = bin / outputName;
    } else {
        // Picture and sound apart: each downloaded (and resumed) on its own, then joined.
        if (std::string missing = MissingJoinTool(); !missing.empty()) {
            return Result::Failed(missing);
        }
        const std::string videoName = VideoPartOutput(articleId);
        const std::string audioName = AudioPartOutput(articleId);
        if (std::optional<Result> ended =
                FetchStream(download, row, streams.video, media.source.referer, videoName,
                            kVideoPartLabel, &coverFile)) {
            return *ended;
        }
        if (std::optional<Result> ended =
                FetchStream(download, row, streams.audio, media.source.referer, audioName,
                            kAudioPartLabel, nullptr)) {
            return *ended;
        }
        const std::string joinedName = JoinedOutput(articleId);
        if (showsProgress_) {
            row.Set(setup_.progressColumn, std::string(kJoiningText));
        }
        // A failed join keeps both parts in bin/ as downloaded, to be looked at or joined by
        // hand; they go only once the joined file holds both streams.
        const std::string joinFailure = JoinStreams(bin, videoName, audioName, joinedName);
        if (!joinFailure.empty()) {
            return Result::Failed(joinFailure);
        }
        std::error_code error;
        std::filesystem::remove(bin / videoName, error);
        std::filesystem::remove(bin / audioName, error);
        output = bin / joinedName;
    }

    // The downloader (and the join) have been waited for: the file is complete and closed,
    // nothing is left to settle before the move.
    return Save(download, output);
}

DownloadWorker::Result DownloadWorker::Save(const ClaimedDownload& download,
                                            const std::filesystem::path& output) {
    const std::uintmax_t size = SizeOf(output);
    if (size < kSmallestVideo) {
        std::error_code error;
        std::filesystem::remove(output, error);
        return Result::Failed("下载结果只有 " + std::to_string(size) + " 字节");
    }
    const std::filesystem::path folder = DestinationFolder(download);
    if (!form::EnsureFolderPath(folder)) {
        return Result::Failed("无法创建保存目录：" + folder.string());
    }
    const std::optional<std::filesystem::path> saved =
        MoveToFreeName(output, folder / (util::SafeFileNameComponent(download.title) + ".mp4"));
    if (!saved) {
        return Result::Failed("无法移入保存目录，文件留在 " + output.string());
    }
    return {Ending::kSaved, {}, *saved, size};
}

std::optional<DownloadWorker::Result> DownloadWorker::FetchStream(
    const ClaimedDownload& download, ClaimedRow& row, const std::string& address,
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
    downloader.EndWithOwnerWhen(activity_.DownloadsEndWithWorkers());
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
            row.Set(setup_.progressColumn, std::string(label) + ProgressText(*progress));
        }
    });
    std::string problem;
    if (!downloader.Start(DownloaderPath(context_.RunFolder()), arguments, context_.RunPath("bin"),
                          problem)) {
        return Result::Failed("下载器无法启动：" + problem);
    }
    transfer.emplace(meter_);
    if (coverFile != nullptr) {
        // The cover comes while the video downloads and never holds it up: once the
        // downloader has ended, a cover still on its way gets a short grace and is then
        // given up.
        std::optional<std::chrono::steady_clock::time_point> videoEnded;
        FetchCover(download, *coverFile, [&downloader, &videoEnded] {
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
        return Result::Failed((exit.exitedNormally ? "下载器退出码 " : "下载器被信号结束 ") +
                              std::to_string(exit.code) + (reason.empty() ? "" : "：" + reason));
    }
    return std::nullopt;
}

void DownloadWorker::FetchCover(const ClaimedDownload& download,
                                const std::filesystem::path& coverFile,
                                const std::function<bool()>& giveUp) {
    const std::string& cover = download.cover;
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
        context_.AppendLog("封面下载失败：" + download.title + "（" + request.failureReason + "）");
        return;
    }
    if (picture.size() < kSmallestCover) {
        return;
    }
    if (!form::EnsureFolderPath(coverFile.parent_path()) ||
        !util::WriteFileAtomically(coverFile, picture)) {
        context_.AppendLog("封面保存失败：" + coverFile.string());
    }
}

std::filesystem::path DownloadWorker::DestinationFolder(const ClaimedDownload& download) const {
    form::FormModel& form = context_.Form();
    std::filesystem::path saveFolder = form.Text("编辑框_保存目录");
    if (!setup_.authorFolders || !form.Checked("选择框_作者昵称")) {
        return saveFolder;
    }
    std::string nickname = download.nickname;
    std::erase(nickname, '?');
    // Rows loaded from disk and videos found in the site's answers carry no author.
    return nickname.empty() ? saveFolder : saveFolder / util::SafeFileNameComponent(nickname);
}

}  // namespace corvane::tasks
