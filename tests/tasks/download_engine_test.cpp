// The download engine end to end, driven through the form: local servers play the
// article-information API, the media and cover hosts, Tencent Video's search and the
// de-duplication service, and the real downloader tool runs from the program's bin/.
#include "tasks/download_engine.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "form/form_observer.h"
#include "net/tls_trust.h"
#include "tasks/download_progress.h"
#include "tasks/task_files.h"
#include "tests/support/local_http_server.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificate_authority.h"
#include "tests/support/throttled_server.h"
#include "tests/tasks/engine_test_support.h"
#include "tests/tasks/field_server.h"
#include "tests/tasks/media_parts.h"
#include "util/base64.h"
#include "util/digest.h"
#include "util/file_lock.h"

namespace corvane::tasks {
namespace {

using testing::ReadFile;
using testing::WaitFor;
using testing::WriteFile;

const std::string kSalt = "saltsaltsaltsaltsalt22";
const std::string kToken = "1$00112233445566778899aabbccddeeff00112233";

// A number line of the downloader's part record ("block-size 932068"); -1 without one.
std::int64_t RecordedNumber(const std::string& record, const std::string& name) {
    const std::size_t at = record.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stoll(record.substr(at + name.size() + 2));
}

// The blocks its "done" line names, 1-based: "done 1-3,5" → {1, 2, 3, 5}.
std::set<std::int64_t> RecordedBlocks(const std::string& record) {
    std::set<std::int64_t> blocks;
    const std::size_t at = record.find("\ndone ");
    if (at == std::string::npos) {
        return blocks;
    }
    std::istringstream line(record.substr(at + 6, record.find('\n', at + 1) - at - 6));
    std::string run;
    while (std::getline(line, run, ',')) {
        if (run.empty()) {
            continue;
        }
        const std::size_t dash = run.find('-');
        const std::int64_t first = std::stoll(run.substr(0, dash));
        const std::int64_t last =
            dash == std::string::npos ? first : std::stoll(run.substr(dash + 1));
        for (std::int64_t block = first; block <= last; ++block) {
            blocks.insert(block);
        }
    }
    return blocks;
}

class DownloadEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(authority_.Ok());
        ASSERT_TRUE(net::SetTrustedCaBundle(authority_.CaCertificatePath()));
        ASSERT_TRUE(testing::InstallDownloader(run_.Path()));

        api_.Routes().Get("/video/app/article/information/v23/",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              seen_.Add(request);
                              response.set_content(
                                  ArticleAnswer(request.get_param_value("group_id")),
                                  "application/json");
                          });
        api_.Routes().Get(
            R"(/img/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
                seen_.Add(request);
                const bool big = request.matches[1].str().starts_with("big");
                response.set_content(testing::RandomBytes(big ? 5000 : 1000, 7), "image/jpeg");
            });
        media_.Routes().Get(R"(/media/(\w+))",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                seen_.Add(request);
                                std::lock_guard lock(mutex_);
                                auto file = mediaFiles_.find(request.matches[1]);
                                if (file == mediaFiles_.end()) {
                                    response.status = 404;
                                    return;
                                }
                                response.set_content(file->second, "video/mp4");
                            });
        media_.Routes().Get(
            "/x/search/", [this](const httplib::Request&, httplib::Response& response) {
                ++searches_;
                // Held (bounded) while a test changes the list under the
                // worker that waits for this answer.
                WaitFor([this] { return !holdSearches_.load(); }, std::chrono::seconds(20));
                std::lock_guard lock(mutex_);
                std::string page = "<html>";
                for (const std::string& title : lookAlikes_) {
                    page += "<a>" + title + "</a><p>" + title + "</p>";
                }
                response.set_content(page + "</html>", "text/html; charset=utf-8");
            });
        dedup_.Routes().Post("/xigua", [this](const httplib::Request& request,
                                              httplib::Response& response) {
            const std::string sign = request.get_header_value("sign");
            const std::size_t at = sign.find('@');
            std::lock_guard lock(mutex_);
            reports_.push_back(request.body);
            validSigns_ += at != std::string::npos &&
                                   util::Md5Hex(kSalt + sign.substr(at + 1)) == sign.substr(0, at)
                               ? 1
                               : 0;
            response.set_content("ok", "text/plain");
        });
        ASSERT_TRUE(api_.Start());
        ASSERT_TRUE(media_.Start());
        ASSERT_TRUE(dedup_.Start());
    }

    void TearDown() override {
        if (engine_) {
            for (form::ControlName button :
                 {form::ControlName("按钮_下载"), form::ControlName("按钮_开始下载")}) {
                if (Form().Text(button) == "停止下载") {
                    Form().Click(button);
                }
            }
            EXPECT_TRUE(WaitFor([this] { return engine_->Idle(); }));
        }
        store_.reset();
        engine_.reset();
        context_.reset();
        net::SetTrustedCaBundle({});
    }

    form::AppConfig Config() const {
        form::AppConfig config;
        config.hosts.articleApiHost = "127.0.0.1:" + std::to_string(api_.Port());
        config.hosts.tencentHost = "127.0.0.1:" + std::to_string(media_.Port());
        config.hosts.dedupHost = "127.0.0.1";
        config.secrets.signingSalt = kSalt;
        config.secrets.ttreqToken = kToken;
        config.caBundle = authority_.CaCertificatePath();
        return config;
    }

    // `fromPage`: what the ways through a video's page find when the API gives nothing.
    void Start(const form::AppConfig& config, VideoPageMedia fromPage = {}) {
        context_ = std::make_unique<form::AppContext>(run_.Path(), config, ui_);
        const int dedupPort = dedup_.Port();
        engine_ = std::make_unique<DownloadEngine>(
            *context_, nullptr,
            DownloadEngine::Seams{
                {},
                [dedupPort](int port) { return port == dedup::kTaskReportPort ? dedupPort : -1; },
                std::chrono::milliseconds(200),
                automaticRetryDelays_},
            std::move(fromPage));
        engine_->RegisterCommands();
        store_ = std::make_unique<TaskStore>(*context_, engine_->Admission());
        store_->RegisterCommands();
        Form().SetText("编辑框_保存目录", Down().string());
        Form().SetText("编辑框_同时下载数量", "10");
    }

    // A video whose media the servers know; `media` empty: the API gives no address.
    DownloadTask Video(std::string id, std::string title, std::string media, std::size_t size,
                       std::string cover = {}, std::string nickname = {}) {
        std::lock_guard lock(mutex_);
        mediaNames_[id] = media;
        if (size > 0) {
            mediaFiles_[media] = testing::RandomBytes(size, static_cast<std::uint32_t>(size));
        }
        return {std::move(title), "v0" + id.substr(15), std::move(cover), std::move(id),
                std::move(nickname)};
    }
    void Admit(const DownloadTask& task) {
        store_->AdmitVideo(task.nickname.empty() ? "作者" : task.nickname, task,
                           {{"title", task.title}, {"视频id", task.articleId}}, task.title, "");
    }
    std::string Media(const std::string& name) {
        std::lock_guard lock(mutex_);
        return mediaFiles_[name];
    }

    std::string ArticleAnswer(const std::string& id) {
        std::lock_guard lock(mutex_);
        if (auto info = playInfos_.find(id); info != playInfos_.end()) {
            // The play information goes as a JSON text inside the answer's JSON.
            std::string quoted;
            for (const char c : info->second) {
                quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
            }
            return "{\"data\":{\"video_play_info\":\"" + quoted + "\"}}";
        }
        auto media = mediaNames_.find(id);
        if (media == mediaNames_.end() || media->second.empty()) {
            return "{\"data\":{}}";
        }
        // A whole address names media some other server holds.
        const std::string address =
            media->second.starts_with("http")
                ? media->second
                : (mediaBase_.empty() ? media_.BaseUrl() : mediaBase_) + "/media/" + media->second;
        return "{\"data\":{\"video_play_info\":\"{\\\"video_list\\\":{\\\"video_1\\\":{"
               "\\\"main_url\\\":\\\"" +
               util::EncodeBase64(address) + "\\\"}}}\"}}";
    }

    // Presses Start, waits until every row has a final word, presses Stop and waits until
    // every thread of the engine has ended.
    void DownloadAll(form::ControlName list, form::ControlName button) {
        Form().Click(button);
        ASSERT_EQ(Form().Text(button), "停止下载");
        ASSERT_TRUE(WaitFor(
            [&] {
                for (std::size_t row = 0; row < Form().RowCount(list); ++row) {
                    const std::string status = Form().Cell(list, row, 5);
                    if (status.empty() || status == "下载中") {
                        return false;
                    }
                }
                return true;
            },
            std::chrono::seconds(60)));
        // The pass after the last row's end says so.
        ASSERT_TRUE(WaitFor([this] { return Form().Text("状态条1").starts_with("全部完成："); }));
        Form().Click(button);
        ASSERT_TRUE(WaitFor([this] { return engine_->Idle(); }));
    }

    std::set<std::string> FilesIn(const std::filesystem::path& folder) const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            if (entry.is_regular_file()) {
                names.insert(std::filesystem::relative(entry.path(), folder).string());
            }
        }
        return names;
    }

    form::FormModel& Form() { return context_->Form(); }
    std::filesystem::path Down() const { return run_.Path() / "down"; }
    const std::filesystem::path& Run() const { return run_.Path(); }

    // What the servers' handlers use: declared first, so it outlives them.
    testing::HandlerLog seen_;  // of every server but the de-duplication service
    std::mutex mutex_;
    std::map<std::string, std::string> mediaNames_;  // video id → media name
    std::map<std::string, std::string> mediaFiles_;  // media name → bytes
    std::string mediaBase_;  // where the API sends for media instead of media_
    std::map<std::string, std::string> playInfos_;  // video id → the API's whole play info
    std::set<std::string> lookAlikes_;
    std::atomic<bool> holdSearches_{false};
    std::atomic<int> searches_{0};
    std::atomic<std::size_t> streamed_{0};  // bytes an endless answer sent
    std::vector<std::string> reports_;
    int validSigns_ = 0;
    std::vector<std::chrono::steady_clock::duration> automaticRetryDelays_ =
        AutomaticRetries::DefaultDelays();
    test_support::TestCertificateAuthority authority_;
    test_support::LocalHttpServer api_;                // article API and covers, plain http
    test_support::LocalHttpServer media_{authority_};  // media and Tencent search, TLS
    test_support::LocalHttpServer dedup_;
    test_support::TempDir run_{"corvane-engine"};
    form::RecordingUiServices ui_;
    std::unique_ptr<form::AppContext> context_;
    std::unique_ptr<DownloadEngine> engine_;
    std::unique_ptr<TaskStore> store_;
};

TEST_F(DownloadEngineTest, AdmittedVideosEndUpInTheSaveFolderWithTheirCovers) {
    Start(Config());
    const std::string coverHost = api_.BaseUrl();
    const DownloadTask first =
        Video("6900000000000000001", "第一个/视频", "one", 200 * 1024,
              coverHost + "/img/big~tplv-center-qs:640:360:q75.webp", "作?者");
    const DownloadTask second = Video("6900000000000000002", "第二个视频", "two", 150 * 1024,
                                      coverHost + "/img/small.webp");
    Admit(first);
    Admit(second);
    ASSERT_EQ(Form().RowCount("超级列表框1"), 2u);
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(reports_,
                  (std::vector<std::string>{ReadFile(TaskFilePath(Run(), first.articleId)),
                                            ReadFile(TaskFilePath(Run(), second.articleId))}));
        EXPECT_EQ(validSigns_, 2);
    }

    Form().SetChecked("选择框_作者昵称", true);
    DownloadAll("超级列表框1", "按钮_下载");

    EXPECT_EQ(Form().Selection("选择夹1"), 3);
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "完成");
    EXPECT_EQ(Form().Cell("超级列表框1", 1, 5), "完成");
    // The author's folder for the first (without "?"), the save folder itself for the
    // second, which has no author; titles become safe file names.
    EXPECT_EQ(FilesIn(Down()),
              (std::set<std::string>{"作者/第一个_视频.mp4", "第一个_视频.jpg", "第二个视频.mp4"}));
    EXPECT_EQ(ReadFile(Down() / "作者" / "第一个_视频.mp4"), Media("one"));
    EXPECT_EQ(ReadFile(Down() / "第二个视频.mp4"), Media("two"));
    EXPECT_EQ(std::filesystem::file_size(Down() / "第一个_视频.jpg"), 5000u);
    // The log file keeps every saved video: its title, where it went and its size.
    ASSERT_TRUE(context_->FlushLogFile(std::chrono::seconds(5)));
    const std::string logFile = ReadFile(Run() / "logs" / "corvane.log");
    EXPECT_NE(logFile.find("下载完成：第一个/视频 → " +
                           (Down() / "作者" / "第一个_视频.mp4").string() + " (200 KB)"),
              std::string::npos)
        << logFile;
    EXPECT_NE(logFile.find("下载完成：第二个视频 → " + (Down() / "第二个视频.mp4").string() +
                           " (150 KB)"),
              std::string::npos)
        << logFile;
    const std::vector<std::string> covers = seen_.Targets("/img/");
    EXPECT_EQ(
        std::set<std::string>(covers.begin(), covers.end()),
        (std::set<std::string>{"/img/big~tplv-center-qs:1920:1080:q75.jpg", "/img/small.jpg"}));
    for (const DownloadTask& task : {first, second}) {
        EXPECT_FALSE(std::filesystem::exists(TaskFilePath(Run(), task.articleId)));
        EXPECT_TRUE(std::filesystem::exists(DoneMarkerPath(Run(), task.articleId)));
    }
    EXPECT_EQ(FilesIn(Run() / "bin"), std::set<std::string>{"youtube.exe"});
    EXPECT_EQ(engine_->Activity().Running(), 0);
    EXPECT_EQ(seen_.Targets("/video/app/article/information/v23/").size(), 2u);
    for (const auto& request : seen_.All()) {
        if (request.target.starts_with("/video/")) {
            EXPECT_EQ(request.headers.find("Cookie")->second.rfind("ttreq=" + kToken, 0), 0u);
        }
    }
}

TEST_F(DownloadEngineTest, ALookAlikeOnTencentIsMarkedAndNotDownloaded) {
    Start(Config());
    const DownloadTask same = Video("6900000000000000011", "撞车标题", "same", 2048);
    const DownloadTask unique = Video("6900000000000000012", "独一无二", "unique", 4096);
    lookAlikes_.insert(same.title);
    Admit(same);
    Admit(unique);
    Form().SetChecked("选择框_雷同检测_腾讯视频", true);
    DownloadAll("超级列表框1", "按钮_下载");

    EXPECT_EQ(Form().Cell("超级列表框1", 0, 8), "2");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "雷同");
    EXPECT_EQ(Form().Cell("超级列表框1", 1, 8), "0");
    EXPECT_EQ(Form().Cell("超级列表框1", 1, 5), "完成");
    EXPECT_TRUE(std::filesystem::exists(TaskFilePath(Run(), same.articleId)));
    EXPECT_FALSE(std::filesystem::exists(DoneMarkerPath(Run(), same.articleId)));
    // Only the other video's address was asked for.
    const auto asked = seen_.Targets("/video/");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("group_id=" + unique.articleId), std::string::npos);
    EXPECT_EQ(FilesIn(Down()), std::set<std::string>{"独一无二.mp4"});
    EXPECT_EQ(engine_->Activity().Running(), 0);
}

// The list is cleared and filled in another order while a worker waits for its look-alike
// check: the worker still saves its own video, under its own title, cover and author, and
// writes only to the row that holds it now.
TEST_F(DownloadEngineTest, AListChangedWhileAWorkerWaitsCannotMisleadIt) {
    Start(Config());
    const DownloadTask first = Video("6900000000000000021", "甲视频", "first", 3000,
                                     api_.BaseUrl() + "/img/big-first.webp", "作者甲");
    const DownloadTask other = Video("6900000000000000022", "乙视频", "other", 5000,
                                     api_.BaseUrl() + "/img/other.webp", "作者乙");
    Admit(first);
    Form().SetChecked("选择框_雷同检测_腾讯视频", true);
    Form().SetChecked("选择框_作者昵称", true);
    holdSearches_ = true;
    Form().Click("按钮_下载");
    ASSERT_TRUE(WaitFor([this] { return searches_.load() == 1; }));

    Form().Click("清空下载列表");
    const std::vector<std::string> otherRow = {
        "1", other.title, other.mediaId,  other.cover, other.articleId, "完成", "",
        "",  "",          other.nickname, "3 KB"};
    Form().AppendRow("超级列表框1", otherRow);
    Form().AppendNumberedRow(
        "超级列表框1", {"", first.title, first.mediaId, first.cover, first.articleId, "下载中", "",
                        "", "", first.nickname});
    holdSearches_ = false;
    ASSERT_TRUE(WaitFor([this] { return Form().Cell("超级列表框1", 1, 5) == "完成"; }));
    Form().Click("按钮_下载");
    ASSERT_TRUE(WaitFor([this] { return engine_->Idle(); }));

    EXPECT_EQ(Form().Row("超级列表框1", 0), otherRow);
    EXPECT_EQ(Form().Cell("超级列表框1", 1, 8), "0");
    EXPECT_EQ(FilesIn(Down()), (std::set<std::string>{"作者甲/甲视频.mp4", "甲视频.jpg"}));
    EXPECT_EQ(ReadFile(Down() / "作者甲" / "甲视频.mp4"), Media("first"));
    EXPECT_EQ(std::filesystem::file_size(Down() / "甲视频.jpg"), 5000u);  // its own big cover
    EXPECT_EQ(seen_.Targets("/video/").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(DoneMarkerPath(Run(), first.articleId)));
    EXPECT_FALSE(std::filesystem::exists(DoneMarkerPath(Run(), other.articleId)));
}

// A done marker that cannot be written loses nothing: the task file stays, the log and the
// row say so, and the video is not downloaded a second time in this run.
TEST_F(DownloadEngineTest, ADoneMarkerThatCannotBeWrittenKeepsTheTaskAndIsSaid) {
    Start(Config());
    const DownloadTask video = Video("6900000000000000023", "标记失败", "marker", 4000,
                                     api_.BaseUrl() + "/img/small.webp");
    Admit(video);
    Form().SetChecked("选择框_输出日志", true);
    // data/old cannot be a folder: a file stands in its place, for any user.
    WriteFile(Run() / "data" / "old", "not a folder");
    DownloadAll("超级列表框1", "按钮_下载");

    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "完成");
    const std::string progress = Form().Cell("超级列表框1", 0, 10);
    EXPECT_NE(progress.find("完成标记写入失败，任务文件保留"), std::string::npos) << progress;
    EXPECT_NE(Form().Text("编辑框_日志").find("完成标记写入失败"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(TaskFilePath(Run(), video.articleId)));

    // Loaded again in the same run, the video is not fetched again.
    store_->LoadLocalTasks();
    ASSERT_TRUE(WaitFor([this] { return !store_->Loading(); }));
    ASSERT_EQ(Form().RowCount("超级列表框1"), 1u);
    DownloadAll("超级列表框1", "按钮_下载");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "完成");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 10).rfind("本次运行已保存：", 0), 0u);
    EXPECT_EQ(FilesIn(Down()), std::set<std::string>{"标记失败.mp4"});
    EXPECT_EQ(seen_.Targets("/video/").size(), 1u);
}

TEST_F(DownloadEngineTest, FailedDownloadsEndFailedAndKeepTheirTasks) {
    Start(Config());
    Form().SetChecked("选择框_输出日志", true);
    const std::string cover = api_.BaseUrl() + "/img/small.webp";
    struct Case {
        DownloadTask task;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {Video("6900000000000000021", "无地址", "", 0, cover),
         "无法解析播放地址（接口：无播放信息）"},
        {Video("6900000000000000022", "下载器失败", "gone", 0, cover),
         "下载器退出码 1：youtube.exe: HTTP status 404"},
        {Video("6900000000000000023", "太小", "tiny", 500, cover), "下载结果只有 500 字节"},
    };
    for (const Case& c : cases) {
        Admit(c.task);
    }
    Form().SetText("编辑框_日志", "");
    DownloadAll("超级列表框1", "按钮_下载");

    const std::string log = Form().Text("编辑框_日志");
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const DownloadTask& task = cases[row].task;
        EXPECT_EQ(Form().Cell("超级列表框1", row, 5), "失败") << task.title;
        EXPECT_TRUE(std::filesystem::exists(TaskFilePath(Run(), task.articleId))) << task.title;
        EXPECT_FALSE(std::filesystem::exists(DoneMarkerPath(Run(), task.articleId))) << task.title;
        EXPECT_NE(log.find("下载失败：" + task.title + "（" + cases[row].reason + "）"),
                  std::string::npos)
            << log;
    }
    EXPECT_TRUE(FilesIn(Down()).empty());
    EXPECT_EQ(FilesIn(Run() / "bin"), std::set<std::string>{"youtube.exe"});
    // The API answered, but not with what is read from it: the user is told once.
    EXPECT_EQ(Form().Text("状态条1"),
              "全部完成：0 个，失败 3 个；网站可能已改版：视频 6900000000000000021 "
              "无法解析播放地址（接口：无播放信息）");
    EXPECT_NE(log.find("网站可能已改版："), std::string::npos);
    // The reason stays with the row, not only in the log pane.
    for (std::size_t row = 0; row < cases.size(); ++row) {
        EXPECT_EQ(Form().Cell("超级列表框1", row, 10), cases[row].reason);
    }
    // No downloader ever got the bare id of the video without an address.
    const std::vector<std::string> fetched = seen_.Targets("/media/");
    EXPECT_EQ(std::set<std::string>(fetched.begin(), fetched.end()),
              (std::set<std::string>{"/media/gone", "/media/tiny"}));
    EXPECT_EQ(engine_->Activity().Running(), 0);

    // "加载本地任务" offers them again, waiting (a task file needs a cover to be listed).
    Form().Click("加载本地任务");
    ASSERT_TRUE(WaitFor([this] { return !store_->Loading(); }));
    ASSERT_EQ(Form().RowCount("超级列表框1"), 3u);
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(Form().Cell("超级列表框1", row, 5), "");
    }
}

TEST_F(DownloadEngineTest, FailedRowsComeBackWithOneRetryAndDownloadOnceTheServerIsFixed) {
    Start(Config());
    Admit(Video("6900000000000000024", "先失败", "later", 0));
    Admit(Video("6900000000000000025", "成功", "fine", 4096));
    Form().AppendNumberedRow("超级列表框2", {"", "类目失败", "", "", "6900000000000000026"});
    {
        std::lock_guard lock(mutex_);
        mediaNames_["6900000000000000026"] = "feedlater";
    }
    DownloadAll("超级列表框1", "按钮_下载");
    DownloadAll("超级列表框2", "按钮_开始下载");
    ASSERT_EQ(Form().Cell("超级列表框1", 0, 5), "失败");
    ASSERT_EQ(Form().Cell("超级列表框1", 1, 5), "完成");
    ASSERT_EQ(Form().Cell("超级列表框2", 0, 5), "失败");

    {
        std::lock_guard lock(mutex_);
        mediaFiles_["later"] = testing::RandomBytes(3000, 3);
        mediaFiles_["feedlater"] = testing::RandomBytes(5000, 5);
    }
    const std::size_t fineFetches = seen_.Targets("/media/fine").size();
    // Each menu retries its own list only.
    Form().Click(form::CommandName::MenuItem("下载菜单", "重试失败任务"));
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 10), "");
    EXPECT_EQ(Form().Cell("超级列表框1", 1, 5), "完成");
    EXPECT_EQ(Form().Cell("超级列表框2", 0, 5), "失败");
    Form().Click(form::CommandName::MenuItem("采集列表菜单", "重试失败任务"));
    EXPECT_EQ(Form().Cell("超级列表框2", 0, 5), "");

    DownloadAll("超级列表框1", "按钮_下载");
    DownloadAll("超级列表框2", "按钮_开始下载");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "完成");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 10), "3 KB");
    EXPECT_EQ(Form().Cell("超级列表框2", 0, 5), "完成");
    EXPECT_EQ(ReadFile(Down() / "先失败.mp4"), Media("later"));
    EXPECT_EQ(ReadFile(Down() / "类目失败.mp4"), Media("feedlater"));
    // The good row was downloaded once, not again by the retry.
    EXPECT_EQ(seen_.Targets("/media/fine").size(), fineFetches);
}

TEST_F(DownloadEngineTest, AFinishedFileThatCouldNotBeMovedIsMovedByTheRetryNotFetchedAgain) {
    Start(Config());
    Form().SetChecked("选择框_输出日志", true);
    const DownloadTask video = Video("6900000000000000028", "满了", "kept", 6000);
    // Every free name taken, as a full disk would refuse the move.
    WriteFile(Down() / "满了.mp4", "x");
    for (int number = 2; number <= 1001; ++number) {
        WriteFile(Down() / ("满了 (" + std::to_string(number) + ").mp4"), "x");
    }
    Admit(video);
    DownloadAll("超级列表框1", "按钮_下载");
    const std::filesystem::path left = Run() / "bin" / (video.articleId + ".mp4");
    ASSERT_EQ(Form().Cell("超级列表框1", 0, 5), "失败");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 10), "无法移入保存目录，文件留在 " + left.string());
    ASSERT_EQ(ReadFile(left), Media("kept"));
    const std::size_t resolved = seen_.Targets("/video/").size();
    const std::size_t fetched = seen_.Targets("/media/kept").size();

    std::filesystem::remove(Down() / "满了.mp4");
    Form().Click(form::CommandName::MenuItem("下载菜单", "重试失败任务"));
    DownloadAll("超级列表框1", "按钮_下载");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "完成");
    EXPECT_EQ(ReadFile(Down() / "满了.mp4"), Media("kept"));
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(DoneMarkerPath(Run(), video.articleId)));
    EXPECT_EQ(seen_.Targets("/video/").size(), resolved);
    EXPECT_EQ(seen_.Targets("/media/kept").size(), fetched);
}

TEST_F(DownloadEngineTest, ARetryReachesASchedulerThatIsStillRunning) {
    Start(Config());
    Admit(Video("6900000000000000027", "等重试", "again", 0));
    Form().Click("按钮_下载");
    ASSERT_TRUE(WaitFor([this] { return Form().Cell("超级列表框1", 0, 5) == "失败"; }));
    {
        std::lock_guard lock(mutex_);
        mediaFiles_["again"] = testing::RandomBytes(2048, 9);
    }
    Form().Click(form::CommandName::MenuItem("下载菜单", "重试失败任务"));
    EXPECT_TRUE(WaitFor([this] { return Form().Cell("超级列表框1", 0, 5) == "完成"; }));
}

TEST_F(DownloadEngineTest, ADownloadShowsItsProgressAndTheTotalSpeedThenItsSize) {
    Start(Config());
    // About 600 KB/s on each connection, so the download lasts long enough to be watched.
    test_support::TempDir served("corvane-slow-media");
    const std::string media = testing::RandomBytes(1536 * 1024, 28);
    WriteFile(served.Path() / "slow", media);
    test_support::ThrottledServer slow(served.Path(), 600 * 1024);
    ASSERT_TRUE(slow.Start());
    Admit(Video("6900000000000000028", "慢视频", slow.Url("slow"), 0));
    Form().SetChecked("选择框_输出日志", true);
    std::vector<std::string> shown;
    std::set<std::string> meter;
    Form().Click("按钮_下载");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string progress = Form().Cell("超级列表框1", 0, 10);
            if (shown.empty() || shown.back() != progress) {
                shown.push_back(progress);
            }
            meter.insert(Form().Text("标签_下载速度"));
            return Form().Cell("超级列表框1", 0, 5) == "完成";
        },
        std::chrono::seconds(60)))
        << Form().Cell("超级列表框1", 0, 5) << Form().Text("编辑框_日志")
        << ::testing::PrintToString(shown);
    Form().Click("按钮_下载");
    ASSERT_TRUE(WaitFor([this] { return engine_->Idle(); }));

    // Percentages that rise below 100 while it downloads, then the file's size.
    std::vector<double> percents;
    for (const std::string& text : shown) {
        const std::size_t mark = text.find("%  ");
        if (mark != std::string::npos) {
            percents.push_back(std::stod(text.substr(0, mark)));
            EXPECT_NE(text.find("/1.5 MB  "), std::string::npos) << text;
            EXPECT_TRUE(text.ends_with("/s")) << text;
        }
    }
    ASSERT_FALSE(percents.empty()) << ::testing::PrintToString(shown);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LT(percents.front(), 100.0);
    EXPECT_EQ(shown.back(), "1.5 MB");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 10), "1.5 MB");
    EXPECT_EQ(ReadFile(Down() / "慢视频.mp4"), media);
    EXPECT_TRUE(std::any_of(meter.begin(), meter.end(), [](const std::string& text) {
        return text.starts_with("正在下载：1  总速度：");
    })) << ::testing::PrintToString(meter);
    EXPECT_EQ(Form().Text("标签_下载速度"), "正在下载：0  总速度：0 KB/s");

    // 打开所在文件夹 on the done row opens its folder; on no row it says what to do.
    Form().SetSelection("超级列表框1", 0);
    Form().Click(form::CommandName::MenuItem("下载菜单", "打开所在文件夹"));
    EXPECT_EQ(ui_.Opened(), std::vector<std::filesystem::path>{Down()});
    Form().SetSelection("超级列表框1", -1);
    Form().Click(form::CommandName::MenuItem("下载菜单", "打开所在文件夹"));
    EXPECT_EQ(ui_.Opened().size(), 1u);
    EXPECT_EQ(ui_.Messages(), std::vector<std::string>{"请在一个已完成的任务上点右键"});
}

TEST_F(DownloadEngineTest, WithoutAnArticleApiHostNothingIsResolved) {
    form::AppConfig config = Config();
    config.hosts.articleApiHost.clear();
    Start(config);
    Form().SetChecked("选择框_输出日志", true);
    Admit(Video("6900000000000000031", "标题", "m", 4096));
    Form().SetText("编辑框_日志", "");
    DownloadAll("超级列表框1", "按钮_下载");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "失败");
    EXPECT_EQ(
        Form().Text("编辑框_日志"),
        "未配置文章信息接口，无法解析播放地址\r\n下载失败：标题（无法解析播放地址（接口：未配置））"
        "\r\n");
    EXPECT_TRUE(seen_.Targets("/media/").empty());
    // A setting missing here is no change of the site.
    EXPECT_EQ(Form().Text("状态条1"), "全部完成：0 个，失败 1 个");
}

TEST_F(DownloadEngineTest, AnExistingVideoIsKeptAndTheNewOneGetsTheNextFreeName) {
    Start(Config());
    WriteFile(Down() / "标题.mp4", std::string(2048, 'o'));
    Admit(Video("6900000000000000041", "标题", "new", 8192));
    DownloadAll("超级列表框1", "按钮_下载");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "完成");
    EXPECT_EQ(ReadFile(Down() / "标题.mp4"), std::string(2048, 'o'));
    EXPECT_EQ(ReadFile(Down() / "标题 (2).mp4"), Media("new"));
    EXPECT_EQ(FilesIn(Run() / "bin"), std::set<std::string>{"youtube.exe"});
}

TEST_F(DownloadEngineTest, FeedRowsDownloadWithTheirOwnCoverAndNoTaskFile) {
    Start(Config());
    const DownloadTask video = Video("6900000000000000051", "类目视频", "feed", 64 * 1024);
    Form().AppendNumberedRow("超级列表框2",
                             {"", video.title, video.mediaId,
                              api_.BaseUrl() + "/img/big_q75_640x360.jpeg", video.articleId});
    // A task file of the same id belongs to the other list: the feed worker leaves it.
    WriteFile(TaskFilePath(Run(), video.articleId), "{}");
    Form().SetChecked("选择框_作者昵称", true);
    DownloadAll("超级列表框2", "按钮_开始下载");

    EXPECT_EQ(Form().Cell("超级列表框2", 0, 5), "完成");
    EXPECT_EQ(ReadFile(Down() / "类目视频.mp4"), Media("feed"));
    EXPECT_EQ(seen_.Targets("/img/"), std::vector<std::string>{"/img/big_q75_1920x1080.jpeg"});
    EXPECT_EQ(std::filesystem::file_size(Down() / "类目视频.jpg"), 5000u);
    EXPECT_TRUE(std::filesystem::exists(DoneMarkerPath(Run(), video.articleId)));
    EXPECT_TRUE(std::filesystem::exists(TaskFilePath(Run(), video.articleId)));
    EXPECT_EQ(engine_->Activity().Running(), 0);
}

TEST_F(DownloadEngineTest, AVideoQueuedTwiceIsDownloadedOnce) {
    Start(Config());
    Form().SetChecked("选择框_输出日志", true);
    const DownloadTask video = Video("6900000000000000061", "两次", "twice", 64 * 1024);
    // The current-page download queues through AddTask, which does not look for duplicates.
    store_->AddTask(video);
    store_->AddTask(video);
    DownloadAll("超级列表框1", "按钮_下载");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "完成");
    EXPECT_EQ(Form().Cell("超级列表框1", 1, 5), "失败");
    EXPECT_NE(Form().Text("编辑框_日志").find("下载失败：两次（同一视频正在另一行下载）"),
              std::string::npos);
    EXPECT_EQ(FilesIn(Down()), std::set<std::string>{"两次.mp4"});
    EXPECT_EQ(ReadFile(Down() / "两次.mp4"), Media("twice"));
    EXPECT_EQ(seen_.Targets("/video/").size(), 1u);  // the second row never resolved
}

TEST_F(DownloadEngineTest, AFailedRowIsTriedAgainByItselfUntilItsRetriesAreSpent) {
    automaticRetryDelays_ = {std::chrono::seconds(1), std::chrono::seconds(1)};
    Start(Config());
    Admit(Video("6900000000000000028", "稍后就有", "soon", 0));
    Admit(Video("6900000000000000029", "一直没有", "never", 0));
    Form().Click("按钮_下载");
    ASSERT_TRUE(WaitFor([this] { return Form().Cell("超级列表框1", 0, 5) == "失败"; }));
    {
        std::lock_guard lock(mutex_);
        mediaFiles_["soon"] = testing::RandomBytes(2048, 11);
    }
    // Nobody at the menu: the running scheduler takes the row again once its delay is over.
    ASSERT_TRUE(WaitFor([this] { return Form().Cell("超级列表框1", 0, 5) == "完成"; }));
    EXPECT_EQ(ReadFile(Down() / "稍后就有.mp4"), Media("soon"));
    // The first try and one retry a delay: then the row waits for the user.
    ASSERT_TRUE(WaitFor([this] { return seen_.Targets("/media/never").size() >= 3; }));
    ASSERT_TRUE(WaitFor([this] { return Form().Cell("超级列表框1", 1, 5) == "失败"; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(seen_.Targets("/media/never").size(), 3u);
    EXPECT_EQ(Form().Cell("超级列表框1", 1, 5), "失败");
    EXPECT_TRUE(std::filesystem::exists(TaskFilePath(Run(), "6900000000000000029")));
    // A retry by the user starts its count afresh: its try is followed by automatic ones.
    Form().Click(form::CommandName::MenuItem("下载菜单", "重试失败任务"));
    EXPECT_TRUE(WaitFor([this] { return seen_.Targets("/media/never").size() >= 5; }));
}

TEST_F(DownloadEngineTest, AFileDownloadingElsewhereIsRetriedLaterAndNeverFailed) {
    Start(Config());
    Form().SetChecked("选择框_输出日志", true);
    const DownloadTask video = Video("6900000000000000081", "别处", "elsewhere", 8192);
    // Another downloader's hold on the output, as a copy left running by a closed program
    // has it: the real downloader exits 3 while it lasts.
    auto elsewhere =
        std::make_unique<util::FileLock>(Run() / "bin" / (video.articleId + ".mp4.lock"));
    ASSERT_TRUE(elsewhere->Held());
    Admit(video);
    Form().SetText("编辑框_日志", "");
    Form().Click("按钮_下载");

    // Tried again and again while the other download lasts, never failed.
    const std::string retried = "另一个下载进程正在下载此视频，稍后重试：别处";
    const auto tries = [&] {
        const std::string log = Form().Text("编辑框_日志");
        int count = 0;
        for (auto at = log.find(retried); at != std::string::npos; at = log.find(retried, at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(WaitFor([&] { return tries() >= 2; }));
    EXPECT_NE(Form().Cell("超级列表框1", 0, 5), "失败");
    EXPECT_EQ(Form().Text("编辑框_日志").find("下载失败"), std::string::npos);

    elsewhere->RemoveFileAndRelease();
    ASSERT_TRUE(WaitFor([this] { return Form().Cell("超级列表框1", 0, 5) == "完成"; }));
    EXPECT_EQ(ReadFile(Down() / "别处.mp4"), Media("elsewhere"));
    EXPECT_FALSE(std::filesystem::exists(TaskFilePath(Run(), video.articleId)));
    EXPECT_TRUE(std::filesystem::exists(DoneMarkerPath(Run(), video.articleId)));
}

// The downloader processes running from `bin` of the run folder.
std::vector<pid_t> DownloadersIn(const std::filesystem::path& bin) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code linkError;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && exe == bin / "youtube.exe") {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

TEST_F(DownloadEngineTest, ACutOffDownloadResumesInTheNextEngineWithOnlyTheMissingBytes) {
    // Every answer comes 1.5 s late, so the download can be cut off half-way: the blocks
    // (nine of 8 MiB / 9 here) over three connections take three rounds.
    const std::string content = testing::RandomBytes(8 * 1048576, 31);
    testing::FieldServer slow;
    slow.Serve({.content = content, .etag = "\"m1\"", .delay = std::chrono::milliseconds(1500)});
    ASSERT_TRUE(slow.Start());
    mediaBase_ = slow.BaseUrl();
    Start(Config());
    const DownloadTask video =
        Video("6900000000000000071", "断点续传", "resumed", 0, api_.BaseUrl() + "/img/small.webp");
    Admit(video);
    Form().Click("按钮_下载");

    // Cut off once the record names blocks: the machine going down, say.
    const std::filesystem::path record = Run() / "bin" / (video.articleId + ".mp4.part.state");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(record).find("\ndone 1") != std::string::npos; },
                        std::chrono::seconds(30)));
    for (const pid_t pid : DownloadersIn(Run() / "bin")) {
        ::kill(pid, SIGKILL);
    }
    const std::string recorded = ReadFile(record);
    ASSERT_TRUE(WaitFor([this] { return Form().Cell("超级列表框1", 0, 5) == "失败"; }));
    Form().Click("按钮_下载");
    ASSERT_TRUE(WaitFor([this] { return engine_->Idle(); }));
    store_.reset();
    engine_.reset();
    context_.reset();
    slow.TakeRanges();
    slow.Serve({.content = content, .etag = "\"m1\""});

    // A new program over the same folder: the task loads and its download goes on.
    Start(Config());
    Form().Click("加载本地任务");
    ASSERT_TRUE(WaitFor([this] { return !store_->Loading(); }));
    ASSERT_EQ(Form().RowCount("超级列表框1"), 1u);
    Form().SetChecked("选择框_输出日志", true);
    DownloadAll("超级列表框1", "按钮_下载");
    ASSERT_EQ(Form().Cell("超级列表框1", 0, 5), "完成") << Form().Text("编辑框_日志");
    EXPECT_EQ(ReadFile(Down() / "断点续传.mp4"), content);
    // Exactly the blocks the record did not name are asked for (by where they start),
    // besides the probe; which and how many were done depends on the machine's speed, as
    // does the block size.
    std::set<std::string> asked;
    for (const std::string& range : slow.TakeRanges()) {
        asked.insert(range == "bytes=0-0" ? range : range.substr(0, range.find('-') + 1));
    }
    const std::set<std::int64_t> done = RecordedBlocks(recorded);
    ASSERT_FALSE(done.empty()) << recorded;
    const std::int64_t blockSize = RecordedNumber(recorded, "block-size");
    ASSERT_GT(blockSize, 0) << recorded;
    std::set<std::string> missing{"bytes=0-0"};
    for (std::int64_t block = 1; (block - 1) * blockSize < std::ssize(content); ++block) {
        if (!done.contains(block)) {
            missing.insert("bytes=" + std::to_string((block - 1) * blockSize) + "-");
        }
    }
    EXPECT_EQ(asked, missing) << recorded;
}

TEST_F(DownloadEngineTest, ACoverHostThatNeverAnswersDoesNotHoldItsVideo) {
    Start(Config());
    Form().SetChecked("选择框_输出日志", true);
    int port = -1;
    // Connections complete into the backlog; nobody ever reads or answers them.
    const int silentHost = test_support::ListenOnLoopback(16, port);
    ASSERT_GE(silentHost, 0);
    const DownloadTask video =
        Video("6900000000000000091", "封面无应答", "silent", 64 * 1024,
              "http://127.0.0.1:" + std::to_string(port) + "/img/small.webp");
    Admit(video);
    Form().Click("按钮_下载");
    // Well within the cover's own no-progress limit (15 s): the video waits for no cover.
    EXPECT_TRUE(WaitFor([this] { return Form().Cell("超级列表框1", 0, 5) == "完成"; },
                        std::chrono::seconds(12)));
    EXPECT_EQ(FilesIn(Down()), std::set<std::string>{"封面无应答.mp4"});
    EXPECT_EQ(ReadFile(Down() / "封面无应答.mp4"), Media("silent"));
    EXPECT_NE(Form().Text("编辑框_日志").find("封面下载失败：封面无应答（"), std::string::npos);
    ::close(silentHost);
}

TEST_F(DownloadEngineTest, ACoverThatStreamsForEverIsCutAtItsSizeLimit) {
    // What the handlers use outlives them: the fixture's counter, a shared copy of the video.
    std::atomic<std::size_t>& streamed = streamed_;
    api_.Routes().Get("/endless/img/(.*)",
                      [&streamed](const httplib::Request&, httplib::Response& response) {
                          response.set_chunked_content_provider(
                              "image/jpeg", [&streamed](std::size_t, httplib::DataSink& sink) {
                                  const std::string chunk(256 * 1024, 'j');
                                  if (streamed.load() > (std::size_t{4} << 30) ||
                                      !sink.write(chunk.data(), chunk.size())) {
                                      return false;
                                  }
                                  streamed += chunk.size();
                                  return true;
                              });
                      });
    // The video waits for the cover to pass its limit: a video done first would give the
    // cover only its short grace, and a slow machine ends the cover that way instead.
    const auto video = std::make_shared<const std::string>(testing::RandomBytes(64 * 1024, 92));
    api_.Routes().Get("/after-the-cover", [&streamed, video](const httplib::Request&,
                                                             httplib::Response& response) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (streamed.load() <= (std::size_t{20} << 20) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        response.set_content(*video, "video/mp4");
    });
    Start(Config());
    Form().SetChecked("选择框_输出日志", true);
    Admit(Video("6900000000000000092", "无尽封面", api_.BaseUrl() + "/after-the-cover", 0,
                api_.BaseUrl() + "/endless/img/small.webp"));
    DownloadAll("超级列表框1", "按钮_下载");
    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "完成");
    EXPECT_EQ(FilesIn(Down()), std::set<std::string>{"无尽封面.mp4"});
    EXPECT_EQ(ReadFile(Down() / "无尽封面.mp4"), *video);
    EXPECT_NE(Form().Text("编辑框_日志").find("封面下载失败：无尽封面（回答超过 20971520 字节）"),
              std::string::npos)
        << Form().Text("编辑框_日志");
    // The 20 MiB and what the socket buffers held beyond them.
    EXPECT_LT(streamed.load(), std::size_t{64} << 20);
}

// The play information of a video whose picture and sound come apart, as the API gives it:
// renditions of each kind, the best of which are taken.
std::string SeparateStreams(const std::string& lowVideo, const std::string& video,
                            const std::string& lowAudio, const std::string& audio) {
    return R"({"dynamic_video":{"dynamic_video_list":[{"main_url":")" +
           util::EncodeBase64(lowVideo) + R"(","vheight":360},{"main_url":")" + video +
           R"(","vheight":720}],"dynamic_audio_list":[{"main_url":")" + util::EncodeBase64(audio) +
           R"(","bitrate":128000},{"main_url":")" + util::EncodeBase64(lowAudio) +
           R"(","bitrate":64000}]}})";
}

// Every text a list's 进度 cell of the first row takes, in order.
class ProgressCellRecord : public form::FormObserver {
public:
    ProgressCellRecord(form::FormModel& form, form::ControlName list)
        : form_(form), list_(list.Index()) {
        form_.AddObserver(this);
    }
    ~ProgressCellRecord() override { form_.RemoveObserver(this); }
    ProgressCellRecord(const ProgressCellRecord&) = delete;
    ProgressCellRecord& operator=(const ProgressCellRecord&) = delete;

    void CellChanged(std::size_t list, std::size_t row, std::size_t column) override {
        if (list == list_ && row == 0 && column == 10) {
            std::lock_guard lock(mutex_);
            texts_.push_back(form_.CellAt(list, row, column));
        }
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    form::FormModel& form_;
    const std::size_t list_;
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

TEST_F(DownloadEngineTest, PictureAndSoundApartAreSavedAsOneVideoWithBoth) {
    const testing::MediaParts& parts = testing::SmallMediaParts();
    ASSERT_FALSE(parts.video.empty()) << "ffmpeg could not make the test media";
    Start(Config());
    {
        std::lock_guard lock(mutex_);
        mediaFiles_["picture"] = parts.video;
        mediaFiles_["sound"] = parts.audio;
    }
    const DownloadTask task = Video("7300000000000000001", "音画分离", "", 0);
    const std::string media = media_.BaseUrl() + "/media/";
    playInfos_[task.articleId] = SeparateStreams(media + "lowpicture", media + "picture",
                                                 media + "lowsound", media + "sound");
    Admit(task);
    const ProgressCellRecord progress(Form(), "超级列表框1");
    DownloadAll("超级列表框1", "按钮_下载");

    ASSERT_EQ(Form().Cell("超级列表框1", 0, 5), "完成") << Form().Cell("超级列表框1", 0, 10);
    EXPECT_EQ(FilesIn(Down()), std::set<std::string>{"音画分离.mp4"});
    EXPECT_EQ(testing::StreamKinds(Down() / "音画分离.mp4"),
              (std::set<std::string>{"video", "audio"}));
    // The best of each kind, and only those, were fetched.
    const std::vector<std::string> fetched = seen_.Targets("/media/");
    EXPECT_EQ(std::set<std::string>(fetched.begin(), fetched.end()),
              (std::set<std::string>{"/media/picture", "/media/sound"}));
    // The parts and the joined file are gone from bin/ once the video is saved.
    EXPECT_EQ(FilesIn(Run() / "bin"), std::set<std::string>{"youtube.exe"});
    EXPECT_FALSE(std::filesystem::exists(TaskFilePath(Run(), task.articleId)));
    EXPECT_TRUE(std::filesystem::exists(DoneMarkerPath(Run(), task.articleId)));
    // Each part's progress under its name, picture first, then the join, then the size.
    const std::vector<std::string> shown = progress.Texts();
    ASSERT_GE(shown.size(), 4u) << ::testing::PrintToString(shown);
    const auto named = [](std::string_view name) {
        return [name](const std::string& text) {
            return text.starts_with(name) && text.find("%  ") != std::string::npos;
        };
    };
    const auto picture = std::find_if(shown.begin(), shown.end(), named("视频 "));
    const auto sound = std::find_if(shown.begin(), shown.end(), named("音频 "));
    EXPECT_TRUE(picture < sound && sound < shown.end() - 2) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[shown.size() - 2], "合并音视频中");
    EXPECT_EQ(
        shown.back(),
        SizeText(static_cast<std::int64_t>(std::filesystem::file_size(Down() / "音画分离.mp4"))));
}

TEST_F(DownloadEngineTest, AJoinThatFailsKeepsBothPartsAndSaysWhy) {
    const testing::MediaParts& parts = testing::SmallMediaParts();
    ASSERT_FALSE(parts.video.empty()) << "ffmpeg could not make the test media";
    Start(Config());
    Form().SetChecked("选择框_输出日志", true);
    const std::string noise = testing::RandomBytes(30000, 21);
    {
        std::lock_guard lock(mutex_);
        mediaFiles_["picture"] = parts.video;
        mediaFiles_["noise"] = noise;
    }
    const DownloadTask task = Video("7300000000000000002", "坏音频", "", 0);
    const std::string media = media_.BaseUrl() + "/media/";
    playInfos_[task.articleId] =
        SeparateStreams(media + "low", media + "picture", media + "low", media + "noise");
    Admit(task);
    DownloadAll("超级列表框1", "按钮_下载");

    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "失败");
    // FFmpeg's own last line names the part it could not read.
    const std::string reason = Form().Cell("超级列表框1", 0, 10);
    EXPECT_TRUE(reason.starts_with("合并音视频失败：7300000000000000002.audio.m4a: ")) << reason;
    EXPECT_NE(Form().Text("编辑框_日志").find("下载失败：坏音频（" + reason + "）"),
              std::string::npos);
    EXPECT_EQ(FilesIn(Run() / "bin"),
              (std::set<std::string>{"youtube.exe", "7300000000000000002.video.mp4",
                                     "7300000000000000002.audio.m4a"}));
    EXPECT_EQ(ReadFile(Run() / "bin" / "7300000000000000002.video.mp4"), parts.video);
    EXPECT_EQ(ReadFile(Run() / "bin" / "7300000000000000002.audio.m4a"), noise);
    EXPECT_TRUE(FilesIn(Down()).empty());
    EXPECT_TRUE(std::filesystem::exists(TaskFilePath(Run(), task.articleId)));
    EXPECT_FALSE(std::filesystem::exists(DoneMarkerPath(Run(), task.articleId)));
}

TEST_F(DownloadEngineTest, MediaTakenFromThePagesOwnRequestIsFetchedWithThePageAsReferer) {
    const std::string page = "https://www.example.com/7300000000000000003";
    const std::string address = media_.BaseUrl() + "/media/player";
    // The API knows the second video; only the page knows the first.
    Start(Config(), [page, address](std::string_view articleId) {
        PageMedia found;
        if (articleId == "7300000000000000003") {
            found.source = {{address, ""}, page};
            found.way = PageMedia::Way::kPlayerRequest;
            found.pageReached = true;
        }
        return found;
    });
    const DownloadTask fromPage = Video("7300000000000000003", "播放器", "", 0);
    const DownloadTask fromApi = Video("7300000000000000004", "接口", "api", 300 * 1024);
    {
        std::lock_guard lock(mutex_);
        mediaFiles_["player"] = testing::RandomBytes(300 * 1024, 31);
    }
    Admit(fromPage);
    Admit(fromApi);
    DownloadAll("超级列表框1", "按钮_下载");

    EXPECT_EQ(Form().Cell("超级列表框1", 0, 5), "完成");
    EXPECT_EQ(Form().Cell("超级列表框1", 1, 5), "完成");
    EXPECT_EQ(ReadFile(Down() / "播放器.mp4"), Media("player"));
    // Every request of the download names the page, in ranges as in the probe; an address
    // from the API goes without one.
    std::map<std::string, std::set<std::string>> referers;
    for (const auto& request : seen_.All()) {
        if (request.target.starts_with("/media/")) {
            const auto referer = request.headers.find("Referer");
            referers[request.target].insert(referer == request.headers.end() ? "none"
                                                                             : referer->second);
        }
    }
    EXPECT_EQ(referers, (std::map<std::string, std::set<std::string>>{{"/media/player", {page}},
                                                                      {"/media/api", {"none"}}}));
    EXPECT_EQ(seen_.Targets("/media/player").size(), 4u);  // the probe and three ranges
}

TEST_F(DownloadEngineTest, AdmissionRunsTheGivenHaokanCheck) {
    context_ = std::make_unique<form::AppContext>(run_.Path(), Config(), ui_);
    std::vector<std::string> checked;
    DownloadEngine engine(*context_, [&checked](std::string_view title, std::string_view) {
        checked.emplace_back(title);
        return title != "好看上有";
    });
    TaskStore store(*context_, engine.Admission());
    Form().SetChecked("选择框_雷同检测_好看视频", true);
    EXPECT_FALSE(store.AddTask(Video("6900000000000000071", "好看上有", "a", 0, "c")));
    EXPECT_EQ(checked, std::vector<std::string>{"好看上有"});
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
}

}  // namespace
}  // namespace corvane::tasks
