#include "collect/author_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_kit.h"
#include "browser/intercept_calls.h"
#include "collect/author_history.h"
#include "collect/collectors.h"
#include "tasks/task_files.h"
#include "tests/support/author_site.h"
#include "tests/support/log_lines.h"
#include "tests/support/session_test_support.h"
#include "tests/support/temp_dir.h"

namespace corvane::collect {
namespace {

using test_support::ReadFile;

using namespace std::chrono_literals;
using session::testing::Eventually;
using session::testing::SecureTestSite;
using test_support::AuthorSite;
using test_support::FakeAuthor;

MonitorTimings ShortTimings() {
    MonitorTimings timings;
    timings.afterScroll = 300ms;
    timings.retryPause = 100ms;
    timings.retryLimit = 5;
    return timings;
}

// The monitor, the site watches and the current-page button over a real headless
// Chromium and the local stand-in for the site's author pages.
class AuthorMonitorTest : public session::testing::BrowserSessionSuite {
protected:
    static void SetUpTestSuite() {
        authors_ = std::make_unique<AuthorSite>();
        SetUpSiteAndContext(
            [](SecureTestSite& site) {
                authors_->AddRoutes(site.Routes());
                // The embed address names the site's host, known once the server runs.
                site.Routes().Get("/6900000000000000777", [&site](const httplib::Request&,
                                                                  httplib::Response& response) {
                    response.set_content(
                        "<!DOCTYPE html><html><head><script>window.data = "
                        "{\"video_id\":\"v0d00fg777\",\"thumbnailUrl\":[\"https://p.test/img/"
                        "center:640:360.jpg?from=center:640:360\"]};</script></head><body>"
                        "<h1 class=\"hasSource\">看得见的标题</h1><iframe src=\"https://" +
                            site.Host() +
                            "/embed?group_id=6900000000000000777\"></iframe></body></html>",
                        "text/html; charset=utf-8");
                });
                // A video page of today's site: no embed address, the id only in its own.
                site.Routes().Get(R"(/video/(\d+)/)", [](const httplib::Request&,
                                                         httplib::Response& response) {
                    response.set_content(
                        "<!DOCTYPE html><html><head><script>window.data = "
                        "{\"video_id\":\"v0d00fg790\",\"thumbnailUrl\":[\"https://p.test/img/"
                        "x.jpg\"]};</script></head><body><h1 class=\"hasSource\">今天的页面</h1>"
                        "</body></html>",
                        "text/html; charset=utf-8");
                });
            },
            "corvane-monitor");
        Form().SetChecked("选择框_输出日志", true);
        SetUpSession();
        session_->StartSessionPoller();
        store_ = std::make_unique<tasks::TaskStore>(*context_, tasks::AdmissionServices{});
        reporter_ = std::make_unique<dedup::DedupReporter>(*context_);
        collectors_ =
            std::make_unique<Collectors>(*context_, *session_, *store_, *reporter_, ShortTimings());
        collectors_->RegisterCommands();
    }

    static void TearDownTestSuite() {
        collectors_.reset();
        reporter_.reset();
        store_.reset();
        BrowserSessionSuite::TearDownTestSuite();
        authors_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(siteStarted_);
        Form().SetChecked("选择框_无界面", true);
        Form().SetChecked("选择框_嵌入软件", false);
        Form().SetText("编辑框1账号间隔", "0");
        Form().SetText("编辑框_监控位置", "1");
        Form().SetChecked("单选框_监控30", true);
        Form().SetChecked("单选框_监控所有", false);
        Form().ClearRows("超级列表框1");
        ASSERT_TRUE(StartBrowser());
        // What the pane still shows of earlier tests would count as new lines.
        Form().SetText("编辑框_日志", "");
        log_ = std::make_unique<form::LogLines>(Form());
    }

    void TearDown() override {
        if (Form().Text("按钮_开始") == "停止监控") {
            Form().Click("按钮_开始");
        }
        EXPECT_TRUE(Eventually([] { return !collectors_->Monitor().Running(); }, 10s));
        log_.reset();
    }

    static form::FormModel& Form() { return context_->Form(); }
    static std::size_t Rows() { return Form().RowCount("超级列表框1"); }

    static bool StartBrowser() {
        if (browser::form_get_active_session_id(session_->Browser()) != 0 &&
            session_->CurrentSession() != 0) {
            return true;
        }
        return session_->StartBrowser() != 0 &&
               Eventually([] { return session_->CurrentSession() != 0; }, 20s);
    }

    // The lines the monitor logs as it begins each visit, and what it says of the site, in
    // the order they came.
    std::vector<std::string> VisitsAndNotices() const {
        std::vector<std::string> lines;
        for (const auto& line : log_->All()) {
            if (line.rfind("开始监控：", 0) == 0 || line.rfind("网站可能已改版：", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // The entries the monitor has begun visiting, in order.
    std::vector<std::string> Visits() const {
        std::vector<std::string> visits;
        for (const auto& line : log_->All()) {
            if (line.rfind("开始监控：", 0) == 0) {
                visits.push_back(line.substr(std::string("开始监控：").size()));
            }
        }
        return visits;
    }

    static inline std::unique_ptr<AuthorSite> authors_;
    static inline std::unique_ptr<tasks::TaskStore> store_;
    static inline std::unique_ptr<dedup::DedupReporter> reporter_;
    static inline std::unique_ptr<Collectors> collectors_;
    std::unique_ptr<form::LogLines> log_;
};

TEST_F(AuthorMonitorTest, EveryAuthorIsQueuedOnceAndLaterPassesOnlySkip) {
    authors_->SetAuthor(101, {"作者一", 35});
    authors_->SetAuthor(102, {"作者二", 30});
    Form().SetText("编辑框_网址list", site_->Url("/home/101/") + "\r\n102\r\n");
    Form().SetText("编辑框1账号间隔", "200");

    Form().Click("按钮_开始");
    EXPECT_EQ(Form().Text("按钮_开始"), "停止监控");
    // Only the first batch of each author: the newest 30 are watched without scrolling.
    ASSERT_TRUE(Eventually([] { return Rows() == 60; }, 60s)) << Rows();
    EXPECT_TRUE(Eventually([&] { return log_->Count("添加下载任务：") == 60; }, 10s));
    ASSERT_TRUE(Eventually([&] { return log_->Count("视频任务已添加，跳过：") >= 60; }, 60s));
    EXPECT_EQ(Rows(), 60u);
    EXPECT_EQ(authors_->ListAnswers(101) > 1 && authors_->ListAnswers(102) > 1, true);

    EXPECT_EQ(log_->All().front(), "开始监控");
    const auto visits = Visits();
    ASSERT_GE(visits.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(visits.begin(), visits.begin() + 4),
              (std::vector<std::string>{site_->Url("/home/101/"), "102", site_->Url("/home/101/"),
                                        "102"}));
    EXPECT_EQ(Form().Text("标签1监控作者列表"), "监控作者列表数量：2");
    EXPECT_EQ(Form().Text("状态条1"), "fuwu:真");
    EXPECT_EQ(ReadFile(tasks::AuthorRecordPath(runFolder_->Path(), "作者二",
                                               AuthorSite::GroupId(102, 29))),
              "{\"title\":\"" + AuthorSite::Title(102, 29) + "\",\"视频id\":\"" +
                  AuthorSite::GroupId(102, 29) + "\",\"封面\":\"https://p.test/cover/" +
                  AuthorSite::GroupId(102, 29) + ".jpg\",\"videoid\":\"v0" +
                  AuthorSite::GroupId(102, 29) + "\"}");
    EXPECT_EQ(Form().Row("超级列表框1", 0)[1], AuthorSite::Title(101, 34));

    // A video published meanwhile is the only one a later pass adds.
    authors_->SetAuthor(101, {"作者一", 36});
    ASSERT_TRUE(Eventually([] { return Rows() == 61; }, 30s)) << Rows();
    EXPECT_EQ(Form().Row("超级列表框1", 60)[1], AuthorSite::Title(101, 35));

    // Stopped, the watch is gone: the author page of a new author queues nothing.
    Form().Click("按钮_开始");
    EXPECT_EQ(Form().Text("按钮_开始"), "开始监控");
    ASSERT_TRUE(Eventually([] { return !collectors_->Monitor().Running(); }, 10s));
    EXPECT_FALSE(browser::form_del_intercept_resource(collectors_->Watches().AuthorListPattern(),
                                                      "Response"));
    authors_->SetAuthor(103, {"作者三", 5});
    ASSERT_TRUE(session_->Navigate(site_->Url("/home/103/video/")));
    // The stopped visit's page may still be loading: wait for a card of the new one.
    ASSERT_TRUE(session_->WaitLoaded(AuthorSite::Title(103, 4), 15s));
    EXPECT_EQ(authors_->ListAnswers(103), 1);
    EXPECT_EQ(Rows(), 61u);
}

TEST_F(AuthorMonitorTest, EveryVisitGoesIntoTheAuthorsHistory) {
    FakeAuthor author{"有记录的作者", 0};
    const std::int64_t now = std::time(nullptr);
    author.publishTimes = {now - 7200, now - 3600, now - 60};
    authors_->SetAuthor(601, author);
    FakeAuthor withoutTimes{"不报时间的作者", 2};
    withoutTimes.listsPublishTime = false;
    authors_->SetAuthor(602, withoutTimes);
    Form().SetText("编辑框_网址list", site_->Url("/home/601/") + "\r\n602");

    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([&] { return Visits().size() >= 5; }, 60s));
    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([] { return !collectors_->Monitor().Running(); }, 10s));

    const std::filesystem::path folder = AuthorHistoryFolder(runFolder_->Path());
    const auto history = ParseAuthorHistory(ReadFile(folder / "601.history"));
    ASSERT_TRUE(history);
    ASSERT_GE(history->visits.size(), 2u);
    EXPECT_TRUE(history->visits[0].answered);
    EXPECT_EQ(history->visits[0].newVideos, 3);
    EXPECT_EQ(history->visits[0].newestPublished, now - 60);
    EXPECT_EQ(history->visits[1].newVideos, 0);  // the next visit finds them known
    EXPECT_LE(history->visits[0].at, history->visits[1].at);
    EXPECT_EQ(history->publishTimes, author.publishTimes);

    const auto other = ParseAuthorHistory(ReadFile(folder / "602.history"));
    ASSERT_TRUE(other);
    ASSERT_GE(other->visits.size(), 2u);
    EXPECT_EQ(other->visits[0].newVideos, 2);
    EXPECT_EQ(other->visits[0].newestPublished, 0);
    EXPECT_TRUE(other->publishTimes.empty());
}

// Three authors, the last of them posting every hour: once each has been seen, the visits
// go to the busy one, and the list's place is neither read nor moved.
TEST_F(AuthorMonitorTest, ByPostingRateTheBusyAuthorIsVisitedMostOften) {
    const std::int64_t now = std::time(nullptr);
    FakeAuthor busy{"天天发", 0};
    for (int hour = 30; hour >= 1; --hour) {
        busy.publishTimes.push_back(now - hour * 3600);
    }
    authors_->SetAuthor(611, busy);
    authors_->SetAuthor(612, {"很少发", 3});
    authors_->SetAuthor(613, {"也很少发", 2});
    Form().SetText("编辑框_网址list", "612\r\n613\r\n611\r\n");
    Form().SetText("编辑框_监控位置", "3");
    Form().SetText("编辑框1账号间隔", "1000");
    Form().SetChecked("选择框_按频率监控", true);

    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([&] { return Visits().size() >= 9; }, 60s));
    Form().Click("按钮_开始");
    Form().SetChecked("选择框_按频率监控", false);
    const auto visits = Visits();
    EXPECT_EQ(std::vector<std::string>(visits.begin(), visits.begin() + 3),
              (std::vector<std::string>{"612", "613", "611"}));
    EXPECT_GE(std::count(visits.begin() + 3, visits.begin() + 9, "611"), 4);
    EXPECT_EQ(Form().Text("编辑框_监控位置"), "3");
    // Which of them comes next depends on how long the visits took; the busy one is named
    // with its estimate either way.
    EXPECT_TRUE(Form().Text("标签_监控预告").starts_with("接下来："));
    EXPECT_NE(Form().Text("标签_监控预告").find("611（约 "), std::string::npos)
        << Form().Text("标签_监控预告");
    EXPECT_TRUE(Eventually([] { return Rows() == 35; }, 10s)) << Rows();
}

TEST_F(AuthorMonitorTest, WatchingAllVideosScrollsUntilTheAuthorHasNoMore) {
    authors_->SetAuthor(201, {"作者四", 75});
    Form().SetText("编辑框_网址list", "201");
    Form().SetChecked("单选框_监控30", false);
    Form().SetChecked("单选框_监控所有", true);
    Form().SetText("编辑框1账号间隔", "60000");  // one visit is enough

    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([] { return Rows() == 75; }, 60s)) << Rows();
    // The visit is over once the position moved on to the author just visited.
    ASSERT_TRUE(Eventually([] { return Form().Text("编辑框_监控位置") == "1"; }, 30s));
    EXPECT_EQ(authors_->ListAnswers(201), 3);
    EXPECT_EQ(Form().Row("超级列表框1", 74)[1], AuthorSite::Title(201, 0));
}

TEST_F(AuthorMonitorTest, APassResumesAtTheSavedPlaceAndTheNextStartsOver) {
    std::string list;
    for (int id = 301; id <= 305; ++id) {
        authors_->SetAuthor(id, {"作者" + std::to_string(id), 1});
        list += std::to_string(id) + "\r\n";
    }
    Form().SetText("编辑框_网址list", list);
    Form().SetText("编辑框_监控位置", "3");

    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([&] { return Visits().size() >= 8; }, 60s));
    Form().Click("按钮_开始");
    const auto visits = Visits();
    EXPECT_EQ(std::vector<std::string>(visits.begin(), visits.begin() + 8),
              (std::vector<std::string>{"303", "304", "305", "301", "302", "303", "304", "305"}));
    // Entries 1 and 2 were visited only in the second pass, and queued there.
    EXPECT_TRUE(Eventually([] { return Rows() == 5; }, 10s));
}

TEST_F(AuthorMonitorTest, AStopDuringAVisitEndsTheWorkerAndTheWatch) {
    FakeAuthor slow{"作者慢", 3};
    slow.answerDelay = 3s;
    authors_->SetAuthor(401, slow);
    Form().SetText("编辑框_网址list", "401");

    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([&] { return Visits().size() == 1; }, 10s));
    std::this_thread::sleep_for(500ms);  // well inside the visit's wait for the page
    Form().Click("按钮_开始");
    EXPECT_TRUE(Eventually([] { return !collectors_->Monitor().Running(); }, 2s));
    EXPECT_EQ(Form().Text("编辑框_监控位置"), "1");  // the author was not finished
    EXPECT_FALSE(browser::form_del_intercept_resource(collectors_->Watches().AuthorListPattern(),
                                                      "Response"));
    // The held answer reaches the page unread.
    EXPECT_TRUE(session_->WaitLoaded("HorizontalFeedCard", 15s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Rows(), 0u);
}

TEST_F(AuthorMonitorTest, ThreeAuthorPagesInARowWithoutAListAnswerAreSaidOncePerRun) {
    for (long long id : {801, 802, 804, 805, 806}) {
        FakeAuthor redesigned{"改版作者" + std::to_string(id), 2};
        redesigned.asksForList = false;
        authors_->SetAuthor(id, redesigned);
    }
    authors_->SetAuthor(803, {"作者照旧", 1});
    // Two silent authors, one that answers, two silent again: no three in a row until the
    // next pass begins with 801.
    Form().SetText("编辑框_网址list", "801\r\n802\r\n803\r\n804\r\n805");
    const auto notice = [](long long id) {
        return "网站可能已改版：作者页 " +
               site_->Url("/home/" + std::to_string(id) + "/video/?preActiveKey=home") +
               " 已打开，但没有请求作品列表（连续 3 位作者）";
    };

    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([&] { return Visits().size() >= 13; }, 60s));
    const std::vector<std::string> expected = {
        "开始监控：801", "开始监控：802", "开始监控：803", "开始监控：804", "开始监控：805",
        "开始监控：801", notice(801),     "开始监控：802", "开始监控：803", "开始监控：804",
        "开始监控：805", "开始监控：801", "开始监控：802"};
    const auto lines = VisitsAndNotices();
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 13), expected);
    // Said once, and it stays in the status bar over the passes that follow.
    EXPECT_EQ(log_->Count("网站可能已改版："), 1);
    EXPECT_EQ(Form().Text("状态条1"), notice(801));
    EXPECT_EQ(Rows(), 1u);  // 803's video

    // A new start is a new run: three silent authors say it again.
    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([] { return !collectors_->Monitor().Running(); }, 10s));
    Form().SetText("编辑框_网址list", "804\r\n805\r\n806");
    Form().SetText("编辑框_监控位置", "1");
    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([&] { return log_->Count("网站可能已改版：") == 2; }, 60s));
    const auto again = VisitsAndNotices();
    const auto said = std::find(again.begin(), again.end(), notice(806));
    ASSERT_NE(said, again.end());
    EXPECT_EQ(*(said - 1), "开始监控：806");
    EXPECT_EQ(Form().Text("状态条1"), notice(806));
}

TEST_F(AuthorMonitorTest, AnEmptyListSaysSoAndEndsTheWorker) {
    Form().SetText("编辑框_网址list", "\r\n\r\n");
    const auto messagesBefore = ui_->Messages().size();
    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([] { return !collectors_->Monitor().Running(); }, 5s));
    ASSERT_EQ(ui_->Messages().size(), messagesBefore + 1);
    EXPECT_EQ(ui_->Messages().back(), "作者列表为空");
    EXPECT_EQ(Form().Text("标签1监控作者列表"), "监控作者列表数量：0");
}

// A browser lost while the monitor runs: the passes go on and say the watch is off. (A
// start without a browser is refused: see the collector commands' tests.)
TEST_F(AuthorMonitorTest, ABrowserLostWhileMonitoringLetsThePassGoOnAndSaysSo) {
    Form().SetText("编辑框_网址list", "701\r\n702");
    Form().Click("按钮_开始");
    ASSERT_EQ(Form().Text("按钮_开始"), "停止监控");
    browser::form_close_browsers();
    ASSERT_TRUE(Eventually([] { return session_->CurrentSession() == 0; }, 10s));
    const std::size_t before = Visits().size();
    ASSERT_TRUE(Eventually([&] { return Visits().size() >= before + 2; }, 10s));
    EXPECT_TRUE(Eventually([] { return Form().Text("状态条1") == "fuwu:假"; }, 10s));
    Form().Click("按钮_开始");
}

// A browser started again mid-pass has new pages: the rest of the pass reads their answers,
// without waiting for the next pass to watch them.
TEST_F(AuthorMonitorTest, ABrowserStartedAgainMidPassIsWatchedFromTheNextVisit) {
    constexpr long long kFirst = 711;
    constexpr int kAuthors = 8;
    std::string list;
    for (long long author = kFirst; author < kFirst + kAuthors; ++author) {
        authors_->SetAuthor(author, {"作者" + std::to_string(author), 1});
        list += std::to_string(author) + "\r\n";
    }
    Form().SetText("编辑框_网址list", list);
    Form().SetText("编辑框1账号间隔", "1000");
    Form().Click("按钮_开始");
    ASSERT_TRUE(Eventually([] { return Rows() == 1; }, 30s)) << Rows();
    ASSERT_NE(session_->StartBrowser(), 0);
    ASSERT_TRUE(Eventually([] { return session_->CurrentSession() != 0; }, 20s));
    // The visit under way may have begun on the old browser; every later one is on the new.
    const std::size_t firstOnNewBrowser = Visits().size() + 1;
    ASSERT_LT(firstOnNewBrowser, static_cast<std::size_t>(kAuthors)) << "the browser took too long";

    ASSERT_TRUE(Eventually([&] { return Visits().size() > kAuthors; }, 60s));
    std::vector<std::string> titles;
    for (std::size_t row = 0; row < Rows(); ++row) {
        titles.push_back(Form().Row("超级列表框1", row)[1]);
    }
    for (std::size_t visit = firstOnNewBrowser; visit < kAuthors; ++visit) {
        const std::string title = AuthorSite::Title(kFirst + static_cast<long long>(visit), 0);
        EXPECT_NE(std::count(titles.begin(), titles.end(), title), 0) << title;
    }
    EXPECT_EQ(log_->Count("网站可能已改版"), 0u);
    EXPECT_EQ(collectors_->Watches().WatchedAuthorListPage(), session_->CurrentSession());
    Form().Click("按钮_开始");
}

// An author without videos shows no card; the list's answer, not the page's 30 s bound,
// ends the visit.
TEST_F(AuthorMonitorTest, AnAuthorWithoutVideosIsLeftOnceTheListHasAnswered) {
    authors_->SetAuthor(731, {"没有视频的作者", 0});
    authors_->SetAuthor(732, {"也没有视频", 0});
    Form().SetText("编辑框_网址list", "731\r\n732");
    Form().SetText("编辑框1账号间隔", "0");
    Form().Click("按钮_开始");
    EXPECT_TRUE(Eventually([&] { return Visits().size() >= 4; }, 20s)) << Visits().size();
    EXPECT_GE(authors_->ListAnswers(731), 1);
    EXPECT_EQ(log_->Count("网站可能已改版"), 0u);
    Form().Click("按钮_开始");
}

TEST_F(AuthorMonitorTest, ABrokenAnswerStillReachesThePage) {
    FakeAuthor broken{"作者坏", 0};
    broken.brokenBody = "{\"data\":{\"videoList\":[{\"title\":\"cut off";
    authors_->SetAuthor(601, broken);
    ASSERT_TRUE(collectors_->Watches().WatchAuthorList(session_->CurrentSession()));
    ASSERT_TRUE(session_->Navigate(site_->Url("/home/601/video/")));
    EXPECT_TRUE(
        Eventually([&] { return session_->ElementText("#raw", 1) == broken.brokenBody; }, 15s));
    collectors_->Watches().UnwatchAuthorList();
    EXPECT_EQ(Rows(), 0u);
}

TEST_F(AuthorMonitorTest, SmallVideosAreQueuedFromAnyAuthorPageWithoutQuestionMarks) {
    browser::form_close_browsers();
    ASSERT_TRUE(Eventually([] { return session_->CurrentSession() == 0; }, 10s));
    Form().Click("按钮8");
    EXPECT_EQ(ui_->Messages().back(), "请启动浏览器后，再使用本功能。");

    ASSERT_TRUE(StartBrowser());
    Form().Click("按钮8");
    EXPECT_EQ(ui_->Messages().back(), "打开作者的主页，会自动的加入视频下载列表。");
    authors_->SetAuthor(501, {"作者小", 1, 3});
    ASSERT_TRUE(session_->Navigate(site_->Url("/home/501/video/")));
    ASSERT_TRUE(Eventually([] { return Rows() == 3; }, 15s)) << Rows();
    EXPECT_EQ(Form().Row("超级列表框1", 0)[1], "小视频5010");
    EXPECT_EQ(Form().Row("超级列表框1", 0)[2], "v1" + AuthorSite::SmallGroupId(501, 0));
    // The page still got the whole answer.
    EXPECT_TRUE(Eventually(
        [] {
            return session_->ElementText("#small", 1).find(AuthorSite::SmallTitle(501, 2)) !=
                   std::string::npos;
        },
        10s));
    EXPECT_TRUE(std::filesystem::exists(
        tasks::AuthorRecordPath(runFolder_->Path(), "作者小", AuthorSite::SmallGroupId(501, 2))));
}

TEST_F(AuthorMonitorTest, TheCurrentVideoIsQueuedOncePerClick) {
    ASSERT_TRUE(session_->Navigate(site_->Url("/6900000000000000777")));
    ASSERT_TRUE(session_->WaitLoaded("看得见的标题", 15s));
    Form().Click("按钮5");
    ASSERT_TRUE(Eventually([] { return Rows() == 1; }, 15s));
    Form().Click("按钮5");
    ASSERT_TRUE(Eventually([] { return Rows() == 2; }, 15s));
    EXPECT_EQ(
        Form().Row("超级列表框1", 1),
        (std::vector<std::string>{"2", "看得见的标题", "v0d00fg777",
                                  "https://p.test/img/center:1680:940.jpg?from=center:1680:940",
                                  "6900000000000000777", "", "", "", "", "", ""}));

    // Today's video page has no embed address: its own address names the video.
    ASSERT_TRUE(session_->Navigate(site_->Url("/video/7900000000000000001/?logTag=x1")));
    ASSERT_TRUE(session_->WaitLoaded("今天的页面", 15s));
    Form().Click("按钮5");
    ASSERT_TRUE(Eventually([] { return Rows() == 3; }, 15s));
    EXPECT_EQ(Form().Row("超级列表框1", 2)[4], "7900000000000000001");
    EXPECT_EQ(Form().Row("超级列表框1", 2)[2], "v0d00fg790");
}

}  // namespace
}  // namespace corvane::collect
