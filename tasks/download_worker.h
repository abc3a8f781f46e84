#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "form/app_context.h"
#include "form/site_change_notice.h"
#include "tasks/claimed_download.h"
#include "tasks/download_activity.h"
#include "tasks/media_address.h"
#include "tasks/transfer_meter.h"

namespace corvane::tasks {

// How the workers of the two download lists differ.
struct WorkerSetup {
    form::ControlName list;
    std::size_t progressColumn;  // "进度", the last column
    bool tencentCheck = false;   // when 选择框_雷同检测_腾讯视频 is ticked
    bool authorFolders = false;  // when 选择框_作者昵称 is ticked
    bool deletesTaskFile = false;
    std::string (*coverAddress)(std::string_view cover) = nullptr;
};

// VideoDownloadWorker: rows of 超级列表框1. FeedDownloadWorker: rows of 超级列表框2.
extern const WorkerSetup kVideoWorker;
extern const WorkerSetup kFeedWorker;

// Downloads the video of one claimed row: the optional Tencent look-alike check, the media
// address, the cover, the downloader, the move into the save folder, then the done marker
// written and the task file removed. It works from what the claim copied and writes back
// only to the row that holds the same video, wherever the list has moved it; a row that is
// gone is left alone. A video whose picture and sound come as two streams
// is downloaded as two parts, joined into one file with FFmpeg (no re-encoding) and saved
// as one video; a join that fails keeps both parts in bin/ and fails the row.
// The row ends "完成", "雷同" or "失败"; a failed download keeps its task file and gets no
// done marker, so it can be offered again. A file that another process is downloading (the
// downloader says so with its own exit status) is no failure: the row reads "他处下载中"
// and the scheduler tries it again later.
// The scheduler took a slot (RunningDownloads) for the row before starting the worker; the
// worker frees it as soon as the row reads its final word, and on every other way out.
class DownloadWorker {
public:
    // `fromPage`: the ways to the media through the video's page when the
    // article-information API gives none. `siteChange`: where a download that found its
    // media nowhere, although the site answered, says that the site may have changed.
    DownloadWorker(form::AppContext& context, DownloadActivity& activity, TransferMeter& meter,
                   const WorkerSetup& setup, VideoPageMedia fromPage = {},
                   bool showsProgress = true, form::SiteChangeNotice* siteChange = nullptr);

    // The thread routine's body.
    void Run(const ClaimedDownload& download);

private:
    enum class Ending { kSaved, kFailed, kElsewhere };
    struct Result {
        Ending ending = Ending::kSaved;
        std::string reason;  // why not saved
        std::filesystem::path savedFile;
        std::uintmax_t savedSize = 0;
        // A failure whose reason may pass: the row is tried again by itself later.
        bool mayPass = true;

        // `mayPass` false for reasons that another try would only give again.
        static Result Failed(std::string reason, bool mayPass = true) {
            return {Ending::kFailed, std::move(reason), {}, 0, mayPass};
        }
    };

    // Resolves, fetches the cover, downloads and saves.
    Result Download(const ClaimedDownload& download, ClaimedRow& row);
    // Moves the finished file from bin/ into the save folder under the video's title.
    Result Save(const ClaimedDownload& download, const std::filesystem::path& output);
    // Runs the downloader for one stream into bin/`outputName`, with `referer` when set, its
    // progress shown in 进度 after `label`; fetches the cover meanwhile when `coverFile` is
    // given. Nothing when the file is complete, else how the download ended.
    std::optional<Result> FetchStream(const ClaimedDownload& download, ClaimedRow& row,
                                      const std::string& address, const std::string& referer,
                                      const std::string& outputName, std::string_view label,
                                      const std::filesystem::path* coverFile);
    // Fetches the video's cover into `coverFile`, bounded in time and size; `giveUp` ends it
    // early. A cover that fails is logged and never fails its video.
    void FetchCover(const ClaimedDownload& download, const std::filesystem::path& coverFile,
                    const std::function<bool()>& giveUp);
    std::filesystem::path DestinationFolder(const ClaimedDownload& download) const;
    // The done marker, then the task file: a marker that cannot be written keeps the task
    // file, so the video is never lost from the queue. Empty, or what went wrong.
    std::string RecordDone(const std::string& articleId);

    form::AppContext& context_;
    DownloadActivity& activity_;
    TransferMeter& meter_;
    const WorkerSetup& setup_;
    VideoPageMedia fromPage_;
    const bool showsProgress_;
    form::SiteChangeNotice* siteChange_;
};

}  // namespace corvane::tasks
