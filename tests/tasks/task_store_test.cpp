#include "tasks/task_store.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "form/worker.h"
#include "tasks/task_files.h"
#include "tests/support/eventually.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/tasks/trash_home.h"
#include "util/charset.h"

namespace corvane::tasks {
namespace {

using test_support::ReadFile;

class TaskStoreTest : public ::testing::Test {
protected:
    TaskStoreTest() : context_(run_.Path(), form::AppConfig{}, ui_), store_(context_, Services()) {
        context_.Form().SetChecked("选择框_输出日志", true);
    }

    AdmissionServices Services() {
        return {[this](std::string_view title, std::string_view) {
                    checked_.emplace_back(title);
                    return haokanAdmits_;
                },
                [this](std::string_view body) { reports_.emplace_back(body); }};
    }

    std::string Log() { return context_.Form().Text("编辑框_日志"); }
    // "加载本地任务", until the list is filled.
    void Load() {
        Form().Click("加载本地任务");
        ASSERT_TRUE(test_support::Eventually([this] { return !store_.Loading(); }));
    }
    form::FormModel& Form() { return context_.Form(); }
    const std::filesystem::path& Run() const { return run_.Path(); }

    test_support::TempDir run_{"corvane-tasks"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    TaskStore store_;
    bool haokanAdmits_ = true;
    std::vector<std::string> checked_;
    std::vector<std::string> reports_;
};

const DownloadTask kTask{"标题 \"one\"", "v0abc", "https://p.test/c.jpg", "6912345678901234567",
                         "作者"};

TEST_F(TaskStoreTest, AdmissionWritesTheTaskFileTheNumberedRowAndTheReport) {
    AuthorRecordFields record{{"title", kTask.title}, {"视频id", kTask.articleId}};
    store_.AdmitVideo("作者/../x", kTask, record, "log text", "skip text");

    std::string json = ReadFile(TaskFilePath(Run(), kTask.articleId));
    EXPECT_EQ(json,
              "{\"title\":\"标题 \\\"one\\\"\",\"url\":\"v0abc\",\"封面\":\"https://p.test/c.jpg\","
              "\"视频id\":\"6912345678901234567\",\"昵称\":\"作者\"}");
    EXPECT_EQ(reports_, std::vector<std::string>{json});
    EXPECT_EQ(Form().Row("超级列表框1", 0),
              (std::vector<std::string>{"1", kTask.title, "v0abc", "https://p.test/c.jpg",
                                        kTask.articleId, "", "", "", "", "作者", ""}));
    // The author name became one safe folder below xigua_user.
    auto recordFile = AuthorRecordPath(Run(), "作者/../x", kTask.articleId);
    EXPECT_EQ(recordFile.parent_path().parent_path(), Run() / "xigua_user");
    EXPECT_TRUE(std::filesystem::exists(recordFile));
    EXPECT_EQ(Log(), "添加下载任务：log text\r\n");
    EXPECT_TRUE(checked_.empty());  // the Haokan check is off
}

// A card whose video page gave no media id is not marked as queued: the next read tries again.
TEST_F(TaskStoreTest, AVideoWithoutItsMediaIdIsNeitherQueuedNorRecorded) {
    DownloadTask withoutMedia = kTask;
    withoutMedia.mediaId.clear();
    EXPECT_FALSE(store_.AdmitVideo("作者", withoutMedia, {{"title", "t"}}, "log text", ""));
    EXPECT_EQ(Log(), "未读到视频信息，下次再试：log text\r\n");
    EXPECT_FALSE(std::filesystem::exists(AuthorRecordPath(Run(), "作者", kTask.articleId)));
    EXPECT_FALSE(std::filesystem::exists(TaskFilePath(Run(), kTask.articleId)));
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);

    EXPECT_TRUE(store_.AdmitVideo("作者", kTask, {{"title", "t"}}, "log text", ""));
    EXPECT_EQ(Form().RowCount("超级列表框1"), 1u);
    EXPECT_TRUE(std::filesystem::exists(TaskFilePath(Run(), kTask.articleId)));
}

TEST_F(TaskStoreTest, AVideoAlreadyRecordedOrDoneIsSkippedWithoutWritingAnything) {
    std::filesystem::create_directories(DoneMarkerPath(Run(), kTask.articleId).parent_path());
    std::ofstream(DoneMarkerPath(Run(), kTask.articleId)).flush();
    store_.AdmitVideo("作者", kTask, {{"title", "t"}}, "log", "6912345678901234567");
    EXPECT_EQ(Log(), "视频任务已添加，跳过：6912345678901234567\r\n");
    EXPECT_FALSE(std::filesystem::exists(TaskFilePath(Run(), kTask.articleId)));
    EXPECT_FALSE(std::filesystem::exists(AuthorRecordPath(Run(), "作者", kTask.articleId)));
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);

    DownloadTask other = kTask;
    other.articleId = "6900000000000000001";
    store_.AdmitVideo("作者", other, {{"title", "t"}}, "log", "");
    store_.AdmitVideo("作者", other, {{"title", "t"}}, "log", "");  // its record now exists
    EXPECT_EQ(Form().RowCount("超级列表框1"), 1u);
    EXPECT_NE(Log().find("视频任务已添加，跳过：\r\n"), std::string::npos);
}

// Two answers listing the same video are read on two threads: while the first admission
// is still checking, the second must not queue the video again.
TEST(TaskStoreAdmission, AVideoBeingAdmittedElsewhereIsSkipped) {
    test_support::TempDir run("corvane-tasks");
    form::RecordingUiServices ui;
    form::AppContext context(run.Path(), form::AppConfig{}, ui);
    context.Form().SetChecked("选择框_输出日志", true);
    context.Form().SetChecked("选择框_雷同检测_好看视频", true);
    std::promise<void> checking;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> checks{0};
    TaskStore store(context, {[&](std::string_view, std::string_view) {
                                  if (checks++ == 0) {
                                      checking.set_value();
                                      released.wait();
                                  }
                                  return true;
                              },
                              {}});

    std::thread first([&] { store.AdmitVideo("作者", kTask, {{"title", "t"}}, "first", ""); });
    checking.get_future().wait();
    store.AdmitVideo("另一作者", kTask, {{"title", "t"}}, "second", "second");
    release.set_value();
    first.join();

    EXPECT_EQ(context.Form().RowCount("超级列表框1"), 1u);
    EXPECT_EQ(context.Form().Text("编辑框_日志"),
              "视频任务已添加，跳过：second\r\n添加下载任务：first\r\n");
    // Once done, the video is free again for an author without a record.
    store.AdmitVideo("另一作者", kTask, {{"title", "t"}}, "third", "");
    EXPECT_EQ(context.Form().RowCount("超级列表框1"), 2u);
}

// A plain file stands where the author's folder would be, so the record cannot be written
// (a refusal that holds for root too). The video is queued once; later sightings in this run
// skip it and try the record again, which lands once the obstacle is gone.
TEST_F(TaskStoreTest, AnAuthorRecordThatCannotBeWrittenQueuesTheVideoOnceAndIsTriedAgain) {
    const std::filesystem::path authorFolder = AuthorFolderPath(Run(), "作者");
    std::filesystem::create_directories(authorFolder.parent_path());
    std::ofstream(authorFolder).flush();
    const std::filesystem::path recordFile = AuthorRecordPath(Run(), "作者", kTask.articleId);
    ASSERT_EQ(recordFile.parent_path(), authorFolder);
    const AuthorRecordFields record{{"视频id", kTask.articleId}};

    store_.AdmitVideo("作者", kTask, record, "first", "again");
    store_.AdmitVideo("作者", kTask, record, "second", "again");
    EXPECT_EQ(Form().RowCount("超级列表框1"), 1u);
    EXPECT_FALSE(std::filesystem::exists(recordFile));
    const std::string queuedOnce = "作者记录写入失败，本次运行不再重复添加：" +
                                   recordFile.string() +
                                   "\r\n添加下载任务：first\r\n视频任务已添加，跳过：again\r\n";
    EXPECT_EQ(Log(), queuedOnce);

    std::filesystem::remove(authorFolder);
    store_.AdmitVideo("作者", kTask, record, "third", "again");
    EXPECT_EQ(ReadFile(recordFile), "{\"视频id\":\"6912345678901234567\"}");
    EXPECT_EQ(Form().RowCount("超级列表框1"), 1u);
    EXPECT_EQ(Log(), queuedOnce + "视频任务已添加，跳过：again\r\n");
    EXPECT_EQ(reports_.size(), 1u);
}

// A plain file stands where data/dai would be: the video still downloads in this run.
TEST_F(TaskStoreTest, ATaskFileThatCannotBeWrittenStillAddsTheRow) {
    const std::filesystem::path taskFile = TaskFilePath(Run(), kTask.articleId);
    std::filesystem::create_directories(taskFile.parent_path().parent_path());
    std::ofstream(taskFile.parent_path()).flush();

    EXPECT_TRUE(store_.AddTask(kTask));
    EXPECT_EQ(Log(), "任务文件写入失败：" + taskFile.string() + "\r\n");
    ASSERT_EQ(Form().RowCount("超级列表框1"), 1u);
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 4), kTask.articleId);
    EXPECT_FALSE(std::filesystem::exists(taskFile));
}

// A declined video is recorded, so that it is not searched for again at every read; one whose
// media id could not be read is not, so that the next read tries again.
TEST_F(TaskStoreTest, DeclinedVideosGetOnlyTheirAuthorRecordAndIncompleteOnesNothing) {
    Form().SetChecked("选择框_雷同检测_好看视频", true);
    haokanAdmits_ = false;
    store_.AdmitVideo("作者", kTask, {{"title", kTask.title}}, "declined", "");
    EXPECT_EQ(checked_, std::vector<std::string>{kTask.title});
    EXPECT_EQ(Log(), "此内容在好看视频有雷同项，不添加任务：" + kTask.title +
                         "\r\n添加下载任务：declined\r\n");

    haokanAdmits_ = true;
    DownloadTask noUrl = kTask;
    noUrl.articleId = "6900000000000000002";
    noUrl.mediaId.clear();
    store_.AdmitVideo("作者", noUrl, {{"title", kTask.title}}, "no url", "");

    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
    EXPECT_TRUE(reports_.empty());
    EXPECT_FALSE(std::filesystem::exists(TaskFilePath(Run(), kTask.articleId)));
    EXPECT_FALSE(std::filesystem::exists(TaskFilePath(Run(), noUrl.articleId)));
    EXPECT_TRUE(std::filesystem::exists(AuthorRecordPath(Run(), "作者", kTask.articleId)));
    EXPECT_FALSE(std::filesystem::exists(AuthorRecordPath(Run(), "作者", noUrl.articleId)));
    EXPECT_NE(Log().find("未读到视频信息，下次再试：no url\r\n"), std::string::npos) << Log();
}

TEST_F(TaskStoreTest, AVideoIdThatIsNotDigitsIsRefusedWithALogLine) {
    for (std::string id : {"../../etc/passwd", "69123abc", ""}) {
        DownloadTask bad = kTask;
        bad.articleId = id;
        EXPECT_FALSE(store_.AddTask(bad)) << id;
        store_.AdmitVideo("作者", bad, {{"title", "t"}}, "log", "skip");
    }
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
    EXPECT_FALSE(std::filesystem::exists(Run() / "xigua_user"));
    EXPECT_NE(Log().find("视频id不是数字，不添加任务：../../etc/passwd"), std::string::npos);
}

TEST_F(TaskStoreTest, LoadLocalTasksRebuildsTheListFromUtf8AndGbkFiles) {
    store_.AddTask(kTask);
    DownloadTask noCover = kTask;
    noCover.articleId = "6900000000000000003";
    noCover.cover.clear();
    store_.AddTask(noCover);
    std::ofstream(TaskFilePath(Run(), "6900000000000000004"), std::ios::binary) << util::Utf8ToGbk(
        R"({"title":"旧标题","url":"u","封面":"c","视频id":"6900000000000000004","昵称":"n"})");
    std::ofstream(TaskFilePath(Run(), "6900000000000000005")) << "{broken";

    store_.RegisterCommands();
    Load();
    ASSERT_EQ(Form().RowCount("超级列表框1"), 2u);
    std::set<std::string> titles;
    for (std::size_t row = 0; row < 2; ++row) {
        auto cells = Form().Row("超级列表框1", row);
        EXPECT_EQ(cells[0], "");  // no number
        EXPECT_EQ(cells[9], "");  // no nickname
        titles.insert(cells[1]);
    }
    EXPECT_EQ(titles, (std::set<std::string>{kTask.title, "旧标题"}));
}

TEST_F(TaskStoreTest, ALoadLeavesDoneVideosOutAndSaysWhenNothingIsLeft) {
    store_.RegisterCommands();
    const auto markDone = [this](const std::string& articleId) {
        std::filesystem::create_directories(DoneMarkerPath(Run(), articleId).parent_path());
        std::ofstream(DoneMarkerPath(Run(), articleId)).flush();
    };
    // No task at all, then only tasks already done (their files stayed).
    markDone("6900000000000000001");
    Load();
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
    EXPECT_EQ(Form().Text("状态条1"), "没有待下载的任务，已完成 1 个视频（data/old）");

    store_.AddTask(kTask);
    markDone(kTask.articleId);
    Form().SetText("状态条1", "");
    Load();
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
    EXPECT_EQ(Form().Text("状态条1"), "没有待下载的任务，已完成 2 个视频（data/old）");
    EXPECT_NE(Log().find("没有待下载的任务，已完成 2 个视频（data/old）\r\n"), std::string::npos);

    // A task still to do is listed, and nothing is said.
    DownloadTask waiting = kTask;
    waiting.articleId = "6900000000000000009";
    store_.AddTask(waiting);
    Form().SetText("状态条1", "");
    Load();
    ASSERT_EQ(Form().RowCount("超级列表框1"), 1u);
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 4), waiting.articleId);
    EXPECT_EQ(Form().Text("状态条1"), "");
}

// Notes every batch of rows appended to 超级列表框1 and the thread that appended it;
// `onFirst` runs inside the first notification, on the appending thread.
class AppendWatcher : public form::FormObserver {
public:
    explicit AppendWatcher(std::function<void()> onFirst = {}) : onFirst_(std::move(onFirst)) {}
    void RowsInserted(std::size_t list, std::size_t, std::size_t) override {
        if (list != form::ControlName("超级列表框1").Index()) {
            return;
        }
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = threads_.empty();
            threads_.push_back(std::this_thread::get_id());
        }
        if (first && onFirst_) {
            onFirst_();
        }
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::function<void()> onFirst_;
    mutable std::mutex mutex_;
    std::vector<std::thread::id> threads_;
};

class LocalTasksLoad : public TaskStoreTest {
protected:
    static constexpr std::size_t kFiles = 3000;

    // Task files whose names sort in the order of their ids, written in another order.
    void WriteTasks() {
        std::filesystem::create_directories(Run() / "data" / "dai");
        for (std::size_t i = 0; i < kFiles; ++i) {
            const std::string id = Id((i * 7919) % kFiles);
            std::ofstream(TaskFilePath(Run(), id))
                << R"({"title":"t)" << id << R"(","url":"u","封面":"c","视频id":")" << id
                << R"(","昵称":"n"})";
        }
    }
    static std::string Id(std::size_t i) { return std::to_string(6900000000000000000ULL + i); }
    // Column 4 of every row, as listed.
    std::vector<std::string> ListedIds() {
        std::vector<std::string> ids;
        for (std::size_t row = 0; row < Form().RowCount("超级列表框1"); ++row) {
            ids.push_back(Form().Cell("超级列表框1", row, 4));
        }
        return ids;
    }
    std::vector<std::string> AllIdsInOrder() const {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < kFiles; ++i) {
            ids.push_back(Id(i));
        }
        return ids;
    }
};

// The window's thread clicks and goes on: the files are read and the rows appended by
// another thread, in batches, in the order of the file names, each file once.
TEST_F(LocalTasksLoad, FillsTheListFromAnotherThreadInBatchesInNameOrder) {
    WriteTasks();
    store_.RegisterCommands();
    AppendWatcher watcher;
    Form().AddObserver(&watcher);
    Form().AppendRow("超级列表框1", {"", "stale row"});
    Load();
    Form().RemoveObserver(&watcher);

    EXPECT_EQ(ListedIds(), AllIdsInOrder());
    const std::vector<std::thread::id> threads = watcher.Threads();
    ASSERT_GE(threads.size(), 2u);  // the stale row, then the load's batches
    EXPECT_EQ(threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(std::none_of(threads.begin() + 1, threads.end(),
                             [](std::thread::id id) { return id == std::this_thread::get_id(); }));
    // Filled progressively, but not one notification (and window refresh) per file.
    EXPECT_GT(threads.size() - 1, 1u);
    EXPECT_LT(threads.size() - 1, kFiles / 2);
}

// A second click while a load runs starts over; the first load, held inside its first
// batch meanwhile, adds nothing after the list was cleared for the second.
TEST_F(LocalTasksLoad, ASecondLoadWhileOneRunsListsEveryFileOnce) {
    WriteTasks();
    store_.RegisterCommands();
    std::promise<void> firstBatch;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    AppendWatcher watcher([&] {
        firstBatch.set_value();
        released.wait_for(std::chrono::seconds(30));
    });
    Form().AddObserver(&watcher);
    Form().Click("加载本地任务");
    ASSERT_EQ(firstBatch.get_future().wait_for(std::chrono::seconds(20)),
              std::future_status::ready);
    Form().Click("加载本地任务");  // returns although the first load is held
    EXPECT_TRUE(
        test_support::Eventually([this] { return Form().RowCount("超级列表框1") == kFiles; }));
    release.set_value();
    ASSERT_TRUE(test_support::Eventually([this] { return !store_.Loading(); }));
    Form().RemoveObserver(&watcher);
    EXPECT_EQ(ListedIds(), AllIdsInOrder());

    // Clearing the list ends a load the same way.
    Form().Click("加载本地任务");
    Form().Click("清空下载列表");
    ASSERT_TRUE(test_support::Eventually([this] { return !store_.Loading(); }));
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
}

// Without a thread for the load the list stays cleared, the log says why, and the next
// click loads.
TEST_F(LocalTasksLoad, ALoadThatGetsNoThreadLeavesTheListClearedAndSaysWhy) {
    WriteTasks();
    store_.RegisterCommands();
    Form().AppendRow("超级列表框1", {"", "stale row"});
    {
        form::ScopedThreadStarter refuse([](std::function<void()>) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        });
        Form().Click("加载本地任务");
    }
    EXPECT_FALSE(store_.Loading());
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
    EXPECT_NE(Log().find("无法创建线程（线程过多或系统资源不足）"), std::string::npos) << Log();

    Load();
    EXPECT_EQ(ListedIds(), AllIdsInOrder());
}

TEST_F(TaskStoreTest, DeleteAllLocalTasksTrashesTheFilesAndLeavesTheRows) {
    store_.RegisterCommands();
    store_.AddTask(kTask);
    Form().Click("删除所有本地任务");  // on a worker
    ASSERT_TRUE(test_support::Eventually([this] { return !store_.Deleting(); }));
    EXPECT_EQ(ui_.Messages(), std::vector<std::string>{"所有本地任务已清楚"});
    EXPECT_EQ(Form().Text("状态条1"), "删除本地任务完成：1 个");
    EXPECT_FALSE(std::filesystem::exists(TaskFilePath(Run(), kTask.articleId)));
    EXPECT_EQ(Form().RowCount("超级列表框1"), 1u);
    Load();
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
}

TEST_F(TaskStoreTest, DeleteAllLocalTasksSaysSoWhenTheTrashTakesNothing) {
    store_.RegisterCommands();
    store_.AddTask(kTask);
    {
        const testing::TrashUnavailable noTrash;
        Form().Click("删除所有本地任务");
        ASSERT_TRUE(test_support::Eventually([this] { return !store_.Deleting(); }));
    }
    EXPECT_EQ(ui_.Messages(), std::vector<std::string>{"无法移到回收站：1 个文件"});
    EXPECT_TRUE(std::filesystem::exists(TaskFilePath(Run(), kTask.articleId)));
}

TEST_F(TaskStoreTest, CopyCoverAndClearTheList) {
    store_.RegisterCommands();
    store_.AddTask(kTask);
    Form().Click("复制封面");
    EXPECT_EQ(ui_.Clipboard(), "");
    Form().SetSelection("超级列表框1", 0);
    Form().Click("复制封面");
    EXPECT_EQ(ui_.Clipboard(), "https://p.test/c.jpg");
    Form().Click("清空下载列表");
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
    EXPECT_TRUE(std::filesystem::exists(TaskFilePath(Run(), kTask.articleId)));
}

TEST(TaskFiles, WildcardsListOnlyMatchingFilesOfTheFolderItself) {
    test_support::TempDir dir("corvane-find");
    for (const char* name : {"a.mp4", "B.MP4", "c.part", "d.mp4.txt", "e.json"}) {
        std::ofstream(dir.Path() / name) << "x";
    }
    std::filesystem::create_directories(dir.Path() / "sub.mp4");
    std::set<std::string> names;
    for (const auto& file : FindFiles(dir.Path(), "*.mp4|*.part")) {
        EXPECT_EQ(file.parent_path(), dir.Path());
        names.insert(file.filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.mp4", "B.MP4", "c.part"}));
    EXPECT_TRUE(MatchesWildcard("6912.json", "69?2.*"));
    EXPECT_FALSE(MatchesWildcard("6912.json", "*.jso"));
}

TEST(TaskFiles, DeleteMatchingFilesRefusesUnsafeFolders) {
    test_support::TempDir dir("corvane-guard");
    std::ofstream(dir.Path() / "keep.json") << "x";
    for (const std::filesystem::path& folder :
         {std::filesystem::path("relative/folder"), std::filesystem::path("/"),
          dir.Path() / "missing"}) {
        const TrashCount count = DeleteMatchingFiles(folder, "*");
        EXPECT_EQ(count.trashed + count.notTrashed, 0) << folder;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "keep.json"));
}

}  // namespace
}  // namespace corvane::tasks
