// The feed list's whole path as a user takes it: 开始采集 fills 超级列表框2 from the local
// category stream, 开始下载 downloads the rows through the local article-information API
// and media server with the real downloader tool, and the videos land in the save folder.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "collect/collectors.h"
#include "form/control_names.h"
#include "net/tls_trust.h"
#include "session/browser_session.h"
#include "tasks/download_engine.h"
#include "tasks/task_files.h"
#include "tasks/task_store.h"
#include "tests/support/feed_stand_ins.h"
#include "tests/support/local_http_server.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificate_authority.h"
#include "tests/tasks/engine_test_support.h"
#include "util/base64.h"

namespace corvane::collect {
namespace {

using namespace std::chrono_literals;
using tasks::testing::ReadFile;
using tasks::testing::WaitFor;

// Both buttons work as toggles whose caption names the next action, so the caption has to be read
// before clicking to be sure of stopping.
constexpr form::ControlName kCollectButton = "按钮_开始采集";
constexpr form::ControlName kDownloadButton = "按钮_开始下载";
constexpr form::ControlName kList = form::controls::kFeedList;

// Joins collector and downloader over one form context. A feed item becomes a list row, the engine
// asks the article API for the row's id, and the answer points to a file on the media server. The
// maps tie these steps together: article id to media name, media name to bytes. They are shared
// with the servers' handlers and therefore used under mutex_.
class AppFeedDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(authority_.Ok());
        // The media server's certificate comes from the test authority, which must be trusted
        // before the first download. The setting is not held by a fixture member, so TearDown has
        // to take it back.
        ASSERT_TRUE(net::SetTrustedCaBundle(authority_.CaCertificatePath()));
        ASSERT_TRUE(tasks::testing::InstallDownloader(run_.Path()));
        // Routes are set before the servers start, so no request can meet a server without them.
        // The group_id of the request is the article id that Video() stored.
        api_.Routes().Get("/video/app/article/information/v23/",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              response.set_content(
                                  ArticleAnswer(request.get_param_value("group_id")),
                                  "application/json");
                          });
        // Every cover gets the same kind of answer whatever its name, as the test checks only that
        // cover files exist, not their bytes.
        api_.Routes().Get(R"(/img/(.*))", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(tasks::testing::RandomBytes(3000, 3), "image/jpeg");
        });
        // The pattern takes letters, digits and underscores only, so media names given to Video()
        // must keep to these.
        media_.Routes().Get(R"(/media/(\w+))",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                std::lock_guard lock(mutex_);
                                auto file = mediaFiles_.find(request.matches[1]);
                                if (file == mediaFiles_.end()) {
                                    response.status = 404;
                                    return;
                                }
                                response.set_content(file->second, "video/mp4");
                            });
        // The servers must run before the config is filled, because the article host below is
        // built from the port, and Video() and ArticleAnswer() use the base addresses.
        ASSERT_TRUE(api_.Start());
        ASSERT_TRUE(media_.Start());
        ASSERT_TRUE(standIns_.Start());

        form::AppConfig config;
        standIns_.Configure(config);
        config.hosts.articleApiHost = "127.0.0.1:" + std::to_string(api_.Port());
        config.secrets.ttreqToken = "1$00112233445566778899aabbccddeeff00112233";
        config.caBundle = authority_.CaCertificatePath();
        context_ = std::make_unique<form::AppContext>(run_.Path(), config, ui_);
        engine_ = std::make_unique<tasks::DownloadEngine>(
            *context_, nullptr, tasks::DownloadEngine::Seams{{}, standIns_.ReportPorts()});
        session_ = std::make_unique<session::BrowserSession>(*context_);
        store_ = std::make_unique<tasks::TaskStore>(*context_, engine_->Admission());
        collectors_ = std::make_unique<Collectors>(
            *context_, *session_, *store_, engine_->Reporter(), MonitorTimings{},
            PageCollectorTimings{}, AppFeedTimings{0ms, 100ms});
        engine_->RegisterCommands();
        collectors_->RegisterCommands();
        // The folder is only named here, not created.
        Form().SetText("编辑框_保存目录", Down().string());
        Form().SetText("编辑框_同时下载数量", "10");
        Form().SetChecked("选择框_输出日志", true);
        Form().SetSelection(form::controls::kFeedCategoryBox, 0);
    }

    // Runs even when an ASSERT in SetUp failed, so context_ may still be null and is checked
    // before the form is used.
    void TearDown() override {
        if (HasFailure() && context_) {
            std::cerr << "log: " << Form().Text("编辑框_日志") << "\n";
        }
        for (const auto& [button, stopText] :
             {std::pair{kCollectButton, "停止采集"}, std::pair{kDownloadButton, "停止下载"}}) {
            // A click on a button showing its start caption would begin new work during the
            // teardown, hence the comparison.
            if (context_ && Form().Text(button) == stopText) {
                Form().Click(button);
            }
        }
        // The reverse of the order in SetUp: collectors hold on to the session, the store and the
        // engine's reporter, and all of them to the context.
        collectors_.reset();
        store_.reset();
        session_.reset();
        engine_.reset();
        context_.reset();
        net::SetTrustedCaBundle({});
    }

    // A feed item whose media the servers know.
    std::string Video(const std::string& id, const std::string& title, const std::string& media,
                      std::size_t size) {
        std::lock_guard lock(mutex_);
        mediaNames_[id] = media;
        mediaFiles_[media] = tasks::testing::RandomBytes(size, static_cast<std::uint32_t>(size));
        return test_support::FeedItemText(id, title, "v0" + media,
                                          api_.BaseUrl() + "/img/" + media + "_q75_640x360.jpeg");
    }
    std::string Media(const std::string& name) {
        std::lock_guard lock(mutex_);
        return mediaFiles_[name];
    }
    // Answers as the article API does, with JSON inside JSON: video_play_info is a string that
    // itself holds an object, which is why its quotes are escaped twice in the source. The media
    // address in it is Base64.
    std::string ArticleAnswer(const std::string& id) {
        std::lock_guard lock(mutex_);
        // Counted before the lookup, so requests for unknown ids show up in Resolved() too.
        ++resolved_[id];
        auto media = mediaNames_.find(id);
        if (media == mediaNames_.end()) {
            return "{\"data\":{}}";
        }
        const std::string address = media_.BaseUrl() + "/media/" + media->second;
        return "{\"data\":{\"video_play_info\":\"{\\\"video_list\\\":{\\\"video_1\\\":{"
               "\\\"main_url\\\":\\\"" +
               util::EncodeBase64(address) + "\\\"}}}\"}}";
    }
    // Returns a copy made under the lock, so the test can compare it while handlers go on
    // counting.
    std::map<std::string, int> Resolved() {
        std::lock_guard lock(mutex_);
        return resolved_;
    }

    // Column 5 holds the download status; empty means not begun. Any other text than 下载中 counts as
    // final, a failure included, so the test must check for 完成 itself. An empty list is not final,
    // or a wait could end before there is any row.
    bool AllRowsFinal() {
        if (Form().RowCount(kList) == 0) {
            return false;
        }
        for (std::size_t row = 0; row < Form().RowCount(kList); ++row) {
            const std::string status = Form().Cell(kList, row, 5);
            if (status.empty() || status == "下载中") {
                return false;
            }
        }
        return true;
    }

    // Names are relative to the folder, so a file in a subfolder shows with its path. With the
    // error code form, a folder that does not exist gives an empty set instead of an exception.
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

    // Used by the servers' handlers: declared first, so it outlives them.
    std::mutex mutex_;
    std::map<std::string, std::string> mediaNames_;  // article id → media name
    std::map<std::string, std::string> mediaFiles_;  // media name → bytes
    std::map<std::string, int> resolved_;            // article id → requests
    // Declared before media_, whose initializer takes it.
    test_support::TestCertificateAuthority authority_;
    test_support::LocalHttpServer api_;                // article API and covers, plain http
    test_support::LocalHttpServer media_{authority_};  // media, TLS
    test_support::FeedStandIns standIns_;
    test_support::TempDir run_{"corvane-feed-path"};
    form::RecordingUiServices ui_;
    std::unique_ptr<form::AppContext> context_;
    std::unique_ptr<tasks::DownloadEngine> engine_;
    std::unique_ptr<session::BrowserSession> session_;
    std::unique_ptr<tasks::TaskStore> store_;
    std::unique_ptr<Collectors> collectors_;
};

TEST_F(AppFeedDownloadTest, CollectedRowsAreDownloadedIntoTheSaveFolderOnce) {
    const std::string first = "6900000000000000071";
    const std::string second = "6900000000000000072";
    // The slash and the colon in the first title cannot both stay in a file name; the saved files
    // must carry an underscore for each.
    const std::vector<std::string> contents = {Video(first, "类目/视频:一", "one", 64 * 1024),
                                               Video(second, "类目视频二", "two", 48 * 1024)};
    standIns_.SetAnswer(test_support::FeedAnswer(contents));

    Form().Click(kCollectButton);
    ASSERT_TRUE(WaitFor([&] { return Form().RowCount(kList) == 2; }));
    // Collecting is not stopped here, so the same two items keep arriving while their downloads
    // run.
    Form().Click(kDownloadButton);
    ASSERT_EQ(Form().Text(kDownloadButton), "停止下载");
    ASSERT_TRUE(WaitFor([&] { return AllRowsFinal(); }, 60s));
    // The feed keeps giving the same two videos while they download and after.
    const std::size_t requests = standIns_.FeedTargets().size();
    ASSERT_TRUE(WaitFor([&] { return standIns_.FeedTargets().size() >= requests + 3; }));
    Form().Click(kCollectButton);
    Form().Click(kDownloadButton);
    // Both sides must have ended before the results are read, or files, reports and counts could
    // still change.
    ASSERT_TRUE(WaitFor([&] { return engine_->Idle() && !collectors_->AppFeed().Running(); }));

    ASSERT_EQ(Form().RowCount(kList), 2u);
    EXPECT_EQ(Form().Cell(kList, 0, 5), "完成");
    EXPECT_EQ(Form().Cell(kList, 1, 5), "完成");
    // The exact set, searched through subfolders, means one video and one cover per row and no
    // partial file left behind.
    EXPECT_EQ(FilesIn(Down()), (std::set<std::string>{"类目_视频_一.mp4", "类目_视频_一.jpg",
                                                      "类目视频二.mp4", "类目视频二.jpg"}));
    EXPECT_EQ(ReadFile(Down() / "类目_视频_一.mp4"), Media("one"));
    EXPECT_EQ(ReadFile(Down() / "类目视频二.mp4"), Media("two"));
    for (const std::string& id : {first, second}) {
        // The markers lie under the run folder, not the save folder, and are what keeps a video
        // from being collected again in a later pass.
        EXPECT_TRUE(std::filesystem::exists(tasks::DoneMarkerPath(run_.Path(), id))) << id;
    }
    // One article request per id, although the feed gave both ids in every pass.
    EXPECT_EQ(Resolved(), (std::map<std::string, int>{{first, 1}, {second, 1}}));
    // Every item of every pass went to the service, signed. A pass asks for the feed only
    // once the pass before has reported all its items, so when the last request seen came,
    // every pass before it had reported; that last one may have been stopped halfway.
    const std::vector<std::string> reports = standIns_.Reports();
    // With requests at 5, at least 8 have been seen after the wait. The eighth pass may be
    // incomplete, so seven full passes of two items give at least 14 reports, which is 2 * (5 +
    // 2).
    EXPECT_GE(reports.size(), 2 * (requests + 2));
    // Compared as sets because each pass repeats the same two strings.
    EXPECT_EQ(std::set<std::string>(reports.begin(), reports.end()),
              std::set<std::string>(contents.begin(), contents.end()));
    EXPECT_EQ(standIns_.InvalidSigns(), 0);
}

}  // namespace
}  // namespace corvane::collect
