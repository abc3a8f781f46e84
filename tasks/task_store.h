#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form/app_context.h"
#include "form/worker_group.h"

namespace corvane::tasks {

// One queued video. The article id keys the task file, the done marker and the
// downloader's output; the media id is kept and shown, not used to download. The task file
// keeps its keys: "视频id" holds the article id and "url" the media id.
struct DownloadTask {
    std::string title;
    std::string mediaId;
    std::string cover;
    std::string articleId;
    std::string nickname;
};

// Members of an author record, in the order they are written.
using AuthorRecordFields = std::vector<std::pair<std::string, std::string>>;

// The look-alike check and the service report that admission runs; set by the wiring,
// either may be left empty (the check then admits, the report is not sent).
struct AdmissionServices {
    // True when the video may be admitted.
    std::function<bool(std::string_view title, std::string_view nickname)> haokanCheck;
    // Sends a task record to the de-duplication service.
    std::function<void(std::string_view body)> reportTask;
};

// The folder-backed queue: task files in data/dai, done markers in data/old, author
// records in xigua_user/<author>/, and the rows of 超级列表框1.
class TaskStore {
public:
    TaskStore(form::AppContext& context, AdmissionServices services);
    // Stops a load still running and waits (bounded) until its thread is gone: it uses this
    // store and the form.
    ~TaskStore();
    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;

    // Admits one video: the optional Haokan check, the task file, the row, the report.
    // Returns true when the video was queued.
    bool AddTask(const DownloadTask& task);

    // What every collector runs per found video: skips it when its author record or its
    // done marker exists; else AddTask, then the author record (also when AddTask declined,
    // so a declined video is not offered again). Collectors run side by side (a page's
    // answers are read on several threads): a video already being admitted elsewhere is
    // skipped like one with a record, so it is never queued twice. True when the video was
    // new: handed to AddTask, whatever it decided.
    bool AdmitVideo(std::string_view authorName, const DownloadTask& task,
                    const AuthorRecordFields& record, std::string_view logText,
                    std::string_view skipText);

    // What AdmitUnlessKnown did with a video.
    enum class Admission { kQueued, kKnown, kDeclined };
    // True when the video is in the download list already, or has a task file or a done
    // marker: queued or downloaded before.
    bool IsKnownVideo(std::string_view articleId) const;
    // Admits a video named by the user rather than found on an author's page, so without an
    // author record: kKnown when IsKnownVideo or another admission holds it, else AddTask
    // (kDeclined when that declined).
    Admission AdmitUnlessKnown(const DownloadTask& task);

    // The commands of the menu 下载菜单.
    //
    // LoadLocalTasks clears the list and returns at once; a worker reads the task files in
    // the order of their names and appends their rows in batches, so the list fills while
    // the window goes on. Loading again while a load runs starts over: the earlier load
    // stops at its next batch, and none of its rows land in the list cleared for the new
    // one. Clearing the list ends a load the same way. When no thread can be made for the
    // load, the list stays cleared and the log says why. A task file whose video has its
    // done marker is left out; a load that lists nothing says so in the status bar and the
    // log, with the number of done markers.
    void LoadLocalTasks();
    // True while a load started by LoadLocalTasks has not ended.
    bool Loading() const;
    // Sends every task file to the trash on a worker, its progress in the status bar, and
    // says when it is done. A second click while it runs is told to wait.
    void DeleteAllLocalTasks();
    // True while a DeleteAllLocalTasks has not ended.
    bool Deleting() const { return deleters_.AnyRunning(); }
    void ClearDownloadList();
    void CopyCover();
    void RegisterCommands();

private:
    // The body of the loading worker: fills the list's `generation` until it is cleared.
    void LoadInto(std::uint64_t generation);

    // Claims `articleId` for one admission; false when another one holds it.
    bool ClaimAdmission(const std::string& articleId);
    void ReleaseAdmission(const std::string& articleId);
    // Writes an author record; a failure is logged and the video is remembered as admitted
    // without one, so that it is not queued again while the record is missing.
    void SaveAuthorRecord(const std::filesystem::path& file, const std::string& articleId,
                          const AuthorRecordFields& record);
    bool AdmittedWithoutRecord(const std::string& articleId);

    form::AppContext& context_;
    AdmissionServices services_;
    std::mutex admittingMutex_;
    std::set<std::string, std::less<>> admitting_;
    std::set<std::string, std::less<>> unrecorded_;  // admitted, author record not written

    form::WorkerGroup loaders_;  // the last one may still fill the list
    form::WorkerGroup deleters_;
};

}  // namespace corvane::tasks
