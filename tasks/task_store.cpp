#include "tasks/task_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>

#include "form/control_names.h"
#include "form/folders.h"
#include "form/list_vocabulary.h"
#include "platform/stdio_file.h"
#include "tasks/task_files.h"
#include "util/json_object.h"
#include "util/stop_state.h"

namespace corvane::tasks {

namespace {

using form::controls::kDownloadList;
using form::controls::kStatusBar;
// The status bar counts deleted task files in steps this large.
constexpr std::size_t kDeletionsPerProgress = 64;

// The whole of `file` into `text`, reusing its capacity.
bool ReadSmallFile(const std::filesystem::path& file, std::string& text) {
    const platform::StdioFile in = platform::OpenStdioFile(file, "rb");
    if (!in) {
        return false;
    }
    // Task files are a few hundred bytes: one read without stdio's own buffer.
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    text.clear();
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, in.get())) > 0;) {
        text.append(block, got);
    }
    return std::ferror(in.get()) == 0;
}

bool Exists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

}  // namespace

TaskStore::TaskStore(form::AppContext& context, AdmissionServices services)
    : context_(context), services_(std::move(services)) {}

TaskStore::~TaskStore() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    deleters_.StopAll();
    const std::size_t left = loaders_.StopAndWait(deadline) + deleters_.StopAndWait(deadline);
    if (left > 0) {
        std::fprintf(stderr,
                     "corvane: the task store went with %zu loads or deletions still running\n",
                     left);
    }
}

bool TaskStore::AddTask(const DownloadTask& task) {
    form::FormModel& form = context_.Form();
    if (form.Checked("选择框_雷同检测_好看视频") && services_.haokanCheck &&
        !services_.haokanCheck(task.title, task.nickname)) {
        context_.AppendLog("此内容在好看视频有雷同项，不添加任务：" + task.title);
        return false;
    }
    if (task.title.empty() || task.mediaId.empty()) {
        return false;
    }
    if (!IsArticleId(task.articleId)) {
        context_.AppendLog("视频id不是数字，不添加任务：" + task.articleId + task.title);
        return false;
    }
    util::JsonObject record;
    record.SetString("title", task.title);
    record.SetString("url", task.mediaId);
    record.SetString("封面", task.cover);
    record.SetString("视频id", task.articleId);
    record.SetString("昵称", task.nickname);
    std::filesystem::path file = TaskFilePath(context_.RunFolder(), task.articleId);
    form::EnsureFolderPath(file.parent_path());
    // Written by the thousand while collecting: safe against a crash of the program (the
    // rename is atomic), without paying a disk flush per video.
    if (!record.SaveToFile(file, util::Durability::kProcessCrashSafe)) {
        // The row still downloads in this run, but would not come back after a restart.
        context_.AppendLog("任务文件写入失败：" + file.string());
    }
    form.AppendNumberedRow(kDownloadList, {"", task.title, task.mediaId, task.cover, task.articleId,
                                           "", "", "", "", task.nickname});
    if (services_.reportTask) {
        services_.reportTask(record.ToJson());
    }
    return true;
}

bool TaskStore::AdmitVideo(std::string_view authorName, const DownloadTask& task,
                           const AuthorRecordFields& record, std::string_view logText,
                           std::string_view skipText) {
    if (!IsArticleId(task.articleId)) {
        context_.AppendLog("视频id不是数字，不添加任务：" + task.articleId + task.title);
        return false;
    }
    std::filesystem::path recordFile =
        AuthorRecordPath(context_.RunFolder(), authorName, task.articleId);
    if (!ClaimAdmission(task.articleId)) {
        context_.AppendLog("视频任务已添加，跳过：" + std::string(skipText));
        return false;
    }
    struct Release {
        TaskStore& store;
        const std::string& articleId;
        ~Release() { store.ReleaseAdmission(articleId); }
    } release{*this, task.articleId};
    if (Exists(recordFile) || Exists(DoneMarkerPath(context_.RunFolder(), task.articleId))) {
        context_.AppendLog("视频任务已添加，跳过：" + std::string(skipText));
        return false;
    }
    if (AdmittedWithoutRecord(task.articleId)) {
        // Queued earlier in this run; the record it lacks is tried again.
        SaveAuthorRecord(recordFile, task.articleId, record);
        context_.AppendLog("视频任务已添加，跳过：" + std::string(skipText));
        return false;
    }
    // Without its media id (a video page that did not come, a browser lost meanwhile) the
    // task cannot be made. No record either: it would mark the video as queued, and it would
    // never be looked at again.
    if (task.title.empty() || task.mediaId.empty()) {
        context_.AppendLog("未读到视频信息，下次再试：" + std::string(logText));
        return false;
    }
    AddTask(task);
    SaveAuthorRecord(recordFile, task.articleId, record);
    context_.AppendLog("添加下载任务：" + std::string(logText));
    return true;
}

bool TaskStore::IsKnownVideo(std::string_view articleId) const {
    if (!IsArticleId(articleId)) {
        return false;
    }
    return context_.Form().FindRow(kDownloadList, form::download_columns::kArticleId, articleId) ||
           Exists(TaskFilePath(context_.RunFolder(), articleId)) ||
           Exists(DoneMarkerPath(context_.RunFolder(), articleId));
}

TaskStore::Admission TaskStore::AdmitUnlessKnown(const DownloadTask& task) {
    if (!IsArticleId(task.articleId)) {
        return AddTask(task) ? Admission::kQueued : Admission::kDeclined;
    }
    if (!ClaimAdmission(task.articleId)) {
        return Admission::kKnown;
    }
    struct Release {
        TaskStore& store;
        const std::string& articleId;
        ~Release() { store.ReleaseAdmission(articleId); }
    } release{*this, task.articleId};
    if (IsKnownVideo(task.articleId)) {
        return Admission::kKnown;
    }
    return AddTask(task) ? Admission::kQueued : Admission::kDeclined;
}

void TaskStore::SaveAuthorRecord(const std::filesystem::path& file, const std::string& articleId,
                                 const AuthorRecordFields& record) {
    util::JsonObject author;
    for (const auto& [key, value] : record) {
        author.SetString(key, value);
    }
    const bool saved = form::EnsureFolderPath(file.parent_path()) &&
                       author.SaveToFile(file, util::Durability::kProcessCrashSafe);
    std::lock_guard lock(admittingMutex_);
    if (saved) {
        unrecorded_.erase(articleId);
        return;
    }
    if (unrecorded_.insert(articleId).second) {
        context_.AppendLog("作者记录写入失败，本次运行不再重复添加：" + file.string());
    }
}

bool TaskStore::AdmittedWithoutRecord(const std::string& articleId) {
    std::lock_guard lock(admittingMutex_);
    return unrecorded_.contains(articleId);
}

bool TaskStore::ClaimAdmission(const std::string& articleId) {
    std::lock_guard lock(admittingMutex_);
    return admitting_.insert(articleId).second;
}

void TaskStore::ReleaseAdmission(const std::string& articleId) {
    std::lock_guard lock(admittingMutex_);
    admitting_.erase(articleId);
}

void TaskStore::LoadLocalTasks() {
    // Cleared here, on the caller's thread, so the list is empty when the click returns and
    // every load that is still running has lost its generation.
    const std::uint64_t generation = context_.Form().ClearRows(kDownloadList);
    const form::WorkerStart loader =
        loaders_.Start([this, generation](std::uint32_t) { LoadInto(generation); });
    if (!loader.Started()) {
        context_.AppendLog(form::WorkerStartFailureText(loader.failure));
    }
}

bool TaskStore::Loading() const {
    return loaders_.AnyRunning();
}

void TaskStore::LoadInto(std::uint64_t generation) {
    // A batch goes to the list when it is this large or this old: few enough notifications
    // for 50,000 files, and the first rows show at once even on a slow disk.
    constexpr std::size_t kBatchRows = 512;
    constexpr auto kBatchAge = std::chrono::milliseconds(20);
    form::FormModel& form = context_.Form();
    auto files = FindFiles(context_.RunPath("data/dai"), "*.json");
    // A task whose video was saved already (its task file stayed when it could not be
    // deleted) is not queued again: its done marker says so.
    std::set<std::string, std::less<>> doneIds;
    for (const std::filesystem::path& marker : FindFiles(context_.RunPath("data/old"), "*.vesko")) {
        doneIds.insert(marker.stem().string());
    }
    std::size_t loaded = 0;
    // All in the one folder: their full paths sort as their names do.
    std::sort(files.begin(), files.end(),
              [](const std::filesystem::path& a, const std::filesystem::path& b) {
                  return a.native() < b.native();
              });
    std::vector<std::vector<std::string>> batch;
    auto batchStarted = std::chrono::steady_clock::now();
    // One object and one buffer for every file: the listing already said they are files, so
    // each costs an open, a read and a parse, nothing more.
    util::JsonObject task;
    std::string text;
    for (const auto& file : files) {
        if (doneIds.contains(file.stem().string())) {
            continue;
        }
        if (ReadSmallFile(file, text) && task.Parse(text)) {
            std::string title = task.GetText("title");
            std::string url = task.GetText("url");
            std::string cover = task.GetText("封面");
            if (!title.empty() && !url.empty() && !cover.empty()) {
                batch.push_back(
                    {"", std::move(title), std::move(url), std::move(cover), file.stem().string()});
                ++loaded;
            }
        }
        if (batch.size() >= kBatchRows ||
            (!batch.empty() && std::chrono::steady_clock::now() - batchStarted >= kBatchAge)) {
            // The list was cleared (another load, 清空下载列表): this load is over.
            if (!form.AppendRowsTo(kDownloadList, generation, std::move(batch))) {
                return;
            }
            batch.clear();
            batchStarted = std::chrono::steady_clock::now();
            util::ThrowIfStopRequested();
        }
    }
    if (!form.AppendRowsTo(kDownloadList, generation, std::move(batch)) || loaded > 0) {
        return;
    }
    // An empty list after a load would look like a load that did not happen.
    const std::string said =
        "没有待下载的任务，已完成 " + std::to_string(doneIds.size()) + " 个视频（data/old）";
    form.SetText(kStatusBar, said);
    context_.AppendLog(said);
}

void TaskStore::DeleteAllLocalTasks() {
    if (deleters_.AnyRunning()) {
        context_.Ui().ShowMessage("正在删除本地任务，请稍候");
        return;
    }
    // Tens of thousands of files each go to the trash on their own: never on the window's
    // thread.
    const form::WorkerStart deleter = deleters_.Start([this](std::uint32_t) {
        form::FormModel& form = context_.Form();
        const TrashCount count = DeleteMatchingFiles(
            context_.RunPath("data/dai"), "*.json", {},
            [&form](std::size_t done, std::size_t total) {
                if (done % kDeletionsPerProgress == 0 || done == total) {
                    form.SetText(kStatusBar, "正在删除本地任务：" + std::to_string(done) + "/" +
                                                 std::to_string(total));
                }
                util::ThrowIfStopRequested();
            });
        form.SetText(kStatusBar, "删除本地任务完成：" + std::to_string(count.trashed) + " 个");
        // Claiming success for files that stayed would bring the tasks back at the next load.
        context_.Ui().ShowMessage(count.notTrashed == 0 ? std::string("所有本地任务已清楚")
                                                        : NotTrashedMessage(count.notTrashed));
    });
    if (!deleter.Started()) {
        context_.Ui().ShowMessage(form::WorkerStartFailureText(deleter.failure));
    }
}

void TaskStore::ClearDownloadList() {
    context_.Form().ClearRows(kDownloadList);
}

void TaskStore::CopyCover() {
    form::FormModel& form = context_.Form();
    int row = form.Selection(kDownloadList);
    context_.Ui().SetClipboardText(
        row < 0 ? std::string() : form.Cell(kDownloadList, row, form::download_columns::kCover));
}

void TaskStore::RegisterCommands() {
    form::FormModel& form = context_.Form();
    form.SetCommand("加载本地任务", [this] { LoadLocalTasks(); });
    form.SetCommand("删除所有本地任务", [this] { DeleteAllLocalTasks(); });
    form.SetCommand("清空下载列表", [this] { ClearDownloadList(); });
    form.SetCommand("复制封面", [this] { CopyCover(); });
}

}  // namespace corvane::tasks
