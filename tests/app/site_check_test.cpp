// `corvane --check-site`: every reading rule tried once against a stand-in site, the rows
// it gives, and the program itself run on a scratch program folder.
#include "app/site_check.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/program_start.h"
#include "app/settings_store.h"
#include "app/site_check_command.h"
#include "app/site_check_table.h"
#include "browser/browser_kit.h"
#include "form/app_context.h"
#include "form/form_model.h"
#include "session/browser_session.h"
#include "tests/app/program_runs.h"
#include "tests/support/author_site.h"
#include "tests/support/feed_stand_ins.h"
#include "tests/support/local_http_server.h"
#include "tests/support/page_card_site.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/session_test_support.h"
#include "tests/support/temp_dir.h"
#include "util/file_lock.h"

namespace corvane::app {
namespace {

using namespace std::chrono_literals;
using testing::Finished;
using testing::ProgramFolder;
using testing::RunProgram;

// Authors of the stand-in: one whose page asks for its list, one whose page never does.
constexpr long long kListingAuthor = 101;
constexpr long long kSilentAuthor = 202;
// The first of these is the video the later rules fall back to when the author's list gives none.
const std::string kCardIds[] = {"7300000000000000001", "7300000000000000002"};
const std::string kTtreq = "check-token";

// The article API's answer with the play information as an object, as newer answers hold
// it: picture and sound apart.
const std::string kApartStreamsAnswer =
    R"({"data":{"video_play_info":{"dynamic_video":{"dynamic_video_list":[)"
    R"({"main_url":"https://cdn.test/v720","vheight":720}],"dynamic_audio_list":[)"
    R"({"main_url":"https://cdn.test/a","bitrate":64000}]}}}})";

// Lets a test assert the number and order of the rows at once, before it reads them by index.
std::vector<std::string> Rules(const std::vector<SiteCheckRow>& rows) {
    std::vector<std::string> rules;
    for (const SiteCheckRow& row : rows) {
        rules.push_back(row.rule);
    }
    return rules;
}

// The other tests rely on this order when they use rows[0] to rows[4], so a new or moved rule
// changes their indices too.
const std::vector<std::string> kRulesInOrder = {"作者页作品列表", "搜索页视频卡片",
                                                "视频页播放数据", "文章信息接口", "类目接口"};

TEST(SiteCheckTableTest, LinesUpTheColumnsAndCountsWhatWasNotFound) {
    const std::vector<SiteCheckRow> rows = {
        {"作者页作品列表", "https://x/home/1/video/", true, 30, "作品列表回答的 data.videoList"},
        {"类目接口", "", false, 0, "未配置 FeedApiHost"},
    };
    // Padding counts a Chinese character as two columns: the seven characters of the first rule
    // take 14, so the four of 类目接口 get six more spaces to match it. An empty page shows as "-",
    // and the last column is not padded.
    EXPECT_EQ(SiteCheckTable(rows),
              "规则           | 页面                    | 结果    | 方式或缺少\n"
              "作者页作品列表 | https://x/home/1/video/ | 找到 30 | 作品列表回答的 data.videoList\n"
              "类目接口       | -                       | 未找到  | 未配置 FeedApiHost\n"
              "1 项未找到\n");
    EXPECT_EQ(NotFoundCount(rows), 1);
    std::vector<SiteCheckRow> allFound = rows;
    allFound[1] = {"类目接口", "http://f/", true, 2, "类目 游戏 的 data 数组"};
    const std::string table = SiteCheckTable(allFound);
    // The leading line feed makes sure the closing words stand on a line of their own and do not
    // merely end a longer one.
    EXPECT_TRUE(table.ends_with("\n全部找到\n")) << table;
    EXPECT_EQ(NotFoundCount(allFound), 0);
}

TEST(AuthorIdToCheckTest, TheGivenIdElseTheFirstOfTheAuthorList) {
    struct Case {
        std::string given;
        std::string authorList;
        std::string id;
    };
    // A given id wins even when the list has one: "123" beats 456. In the third case the two blank
    // lines are passed over, 456 is taken from the address without its query, and 789 is not
    // reached.
    const Case cases[] = {
        {"123", "456\r\n", "123"},
        {"https://site.test/home/123/video/", "", "123"},
        // The list as the monitor reads it: blank lines skipped, a home address names its
        // author.
        {"", "\r\n\r\nhttps://site.test/home/456/?x=1\r\n789\r\n", "456"},
        {"", "789\r\n456", "789"},
        {"", "", ""},
        {"", "\r\n\r\n", ""},
    };
    test_support::TempDir run("corvane-site-check-author");
    form::AppConfig config;
    // The same host as in the case addresses.
    config.hosts.siteDomain = "site.test";
    form::RecordingUiServices ui;
    form::AppContext context(run.Path(), config, ui);
    for (const Case& c : cases) {
        // Replaces the list left by the case before, so one context serves them all.
        context.Form().SetText("编辑框_网址list", c.authorList);
        EXPECT_EQ(AuthorIdToCheck(context, c.given), c.id) << c.given << " / " << c.authorList;
    }
}

TEST(SiteCheckWithoutBrowserTest, RulesThatCannotBeTriedSayWhy) {
    test_support::TempDir run("corvane-site-check-none");
    form::AppConfig config;
    // With an API address and a token set, the article rule gets past its configuration and
    // reports the missing video id instead.
    config.hosts.articleApiHost = "127.0.0.1:9";
    config.secrets.ttreqToken = kTtreq;
    form::RecordingUiServices ui;
    form::AppContext context(run.Path(), config, ui);
    session::BrowserSession session(context);  // never started

    std::vector<SiteCheckRow> rows = CheckSite(context, session, "");
    ASSERT_EQ(Rules(rows), kRulesInOrder);
    // One reason for each rule, in the order of the rows. The last one appears because the feed
    // host was left unset above.
    const std::string missing[] = {"未给出作者id", "浏览器未启动", "没有可查的视频id",
                                   "没有可查的视频id", "未配置 FeedApiHost"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i].found) << rows[i].rule;
        // A rule that was never tried names no page, even though the article rule has an address
        // configured.
        EXPECT_EQ(rows[i].page, "") << rows[i].rule;
        EXPECT_EQ(rows[i].wayOrMissing, missing[i]) << rows[i].rule;
    }
    // With an author id given, the first rule gets one step further and stops at the browser.
    rows = CheckSite(context, session, "55");
    EXPECT_EQ(rows[0].wayOrMissing, "浏览器未启动");

    // Without a token the API is not asked, as downloads do not ask it.
    config.secrets.ttreqToken.clear();
    config.hosts.siteHost.clear();
    form::AppContext unconfigured(run.Path(), config, ui);
    rows = CheckSite(unconfigured, session, "55");
    // Missing configuration is reported ahead of the other obstacles: the browser is still not
    // started, but the row names the host. In the same way rows 2 and 3 now name a setting where
    // they named the missing video id before.
    EXPECT_EQ(rows[0].wayOrMissing, "未配置 SiteHost");
    EXPECT_EQ(rows[1].wayOrMissing, "未配置 SiteHost");
    EXPECT_EQ(rows[2].wayOrMissing, "未配置 SiteHost");
    EXPECT_EQ(rows[3].wayOrMissing, "未配置 TtreqToken");
    EXPECT_TRUE(SiteCheckTable(rows).ends_with("\n5 项未找到\n")) << SiteCheckTable(rows);
}

// The stand-ins of the site, the article API and the app's feed, with what each answers
// changeable between checks.
struct StandIns {
    StandIns() {
        // Before the author pages' own route, so that this author's page is this one.
        site.Html("/home/" + std::to_string(kSilentAuthor) + "/video/",
                  "<!DOCTYPE html><html><body><div class=\"HorizontalFeedCard\">redesigned"
                  "</div></body></html>");
        site.Html("/", "<!DOCTYPE html><html><body>home</body></html>");
        authors.SetAuthor(kListingAuthor, test_support::FakeAuthor("作者甲", 3));
        authors.AddRoutes(site.Routes());
        std::string cards;
        for (const std::string& id : kCardIds) {
            cards += test_support::KeywordPageCard(
                {id, "卡片" + id, "作者乙", "2026-12-01", "100", "/c.webp", "01:00"});
        }
        // Served under /pages/keyword, the address the fixture puts into the search page's edit
        // box.
        cardPages.SetPage("keyword", test_support::CardPage(cards));
        cardPages.SetMediaBase("https://cdn.test");
        cardPages.AddRoutes(site.Routes());
        api.Routes().Get("/video/app/article/information/v23/",
                         [this](const httplib::Request&, httplib::Response& response) {
                             // The server answers on a thread of its own while a test may be
                             // replacing the text, so both sides take the mutex.
                             std::lock_guard lock(mutex);
                             response.set_content(apiAnswer, "application/json");
                         });
    }

    // Stops at the first server that fails, leaving the later ones unstarted.
    bool Start() { return site.Start() && api.Start() && feed.Start(); }

    // Call it after Start(): the article API's address is made from the port its server listens
    // on.
    form::AppConfig Config() const {
        form::AppConfig config = site.Config();
        config.hosts.articleApiHost = "127.0.0.1:" + std::to_string(api.Port());
        config.secrets.ttreqToken = kTtreq;
        feed.Configure(config);
        return config;
    }

    // Every rule finds what it reads.
    void AnswerAsExpected() {
        SetApiAnswer(kApartStreamsAnswer);
        // Two items, which is the count the feed rule has to report.
        feed.SetAnswer(test_support::FeedAnswer(
            {test_support::FeedItemText("7300000000000000011", "一", "v011", "https://p/1.jpg"),
             test_support::FeedItemText("7300000000000000012", "二", "v012", "https://p/2.jpg")}));
    }

    void SetApiAnswer(std::string answer) {
        std::lock_guard lock(mutex);
        apiAnswer = std::move(answer);
    }

    // Used by the handlers: declared before the servers, so they outlive them.
    std::mutex mutex;
    std::string apiAnswer;
    test_support::AuthorSite authors;
    test_support::PageCardSite cardPages;
    session::testing::SecureTestSite site;
    test_support::LocalHttpServer api;
    test_support::FeedStandIns feed;
};

// One stand-in site and one headless browser for the checks of the suite, started as the
// check itself starts its browser.
class SiteCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standIns_ = std::make_unique<StandIns>();
        started_ = standIns_->Start();
        run_ = std::make_unique<test_support::TempDir>("corvane-site-check");
        context_ = std::make_unique<form::AppContext>(run_->Path(), standIns_->Config(), ui_);
        session_ = std::make_unique<session::BrowserSession>(*context_);
        // No browser is started when a server failed. Both results are kept in flags so that SetUp
        // can report them for each test.
        browserReady_ = started_ && StartHeadlessBrowser(*context_, *session_);
    }
    static void TearDownTestSuite() {
        session_.reset();
        browser::form_close_browsers();
        context_.reset();
        run_.reset();
        standIns_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(started_);
        // On failure this prints the text of the form's browser hint label.
        ASSERT_TRUE(browserReady_) << context_->Form().Text("标签_浏览器提示");
        context_->Form().SetText("编辑框_关键词页面", standIns_->site.Url("/pages/keyword"));
        standIns_->AnswerAsExpected();
    }

    static SiteCheckTimings ShortTimings() {
        SiteCheckTimings timings;
        // This value shows up in a result: the silent author's row says 3秒内, so a new bound needs
        // a new expected text there.
        timings.listAnswerBound = 3s;
        timings.searchPage.afterNavigate = 200ms;
        timings.videoPage.addressRetry = 100ms;
        timings.videoPage.addressRetryLimit = 100;
        timings.videoPage.readPause = 100ms;
        return timings;
    }

    // Static because all tests of the suite share one site and one browser. They are held by
    // pointer so that set-up and tear-down decide the order in which they come and go.
    static inline std::unique_ptr<StandIns> standIns_;
    static inline bool started_ = false;
    static inline std::unique_ptr<test_support::TempDir> run_;
    static inline form::RecordingUiServices ui_;
    static inline std::unique_ptr<form::AppContext> context_;
    static inline std::unique_ptr<session::BrowserSession> session_;
    static inline bool browserReady_ = false;
};

TEST_F(SiteCheckTest, EveryRuleFindsOnASiteThatAnswersAsExpected) {
    const std::string author = std::to_string(kListingAuthor);
    const std::vector<SiteCheckRow> rows = CheckSite(*context_, *session_, author, ShortTimings());
    ASSERT_EQ(Rules(rows), kRulesInOrder);
    for (const SiteCheckRow& row : rows) {
        EXPECT_TRUE(row.found) << row.rule << "：" << row.wayOrMissing;
    }
    EXPECT_EQ(NotFoundCount(rows), 0);
    const StandIns& s = *standIns_;
    // The newest of the author's three videos is the one the later rules try.
    const std::string videoId = test_support::AuthorSite::GroupId(kListingAuthor, 2);
    EXPECT_EQ(rows[0].page, s.site.Url("/home/" + author + "/video/?preActiveKey=home"));
    EXPECT_EQ(rows[0].count, 3);
    EXPECT_EQ(rows[0].wayOrMissing, "作品列表回答的 data.videoList");
    // The answer was read on its way to the page, which got it as the server sent it.
    EXPECT_EQ(s.authors.ListAnswers(kListingAuthor), 1);
    EXPECT_EQ(rows[1].page, s.site.Url("/pages/keyword"));
    EXPECT_EQ(rows[1].count, 2);
    // The id comes from the author's list of row 0, although the two cards of row 1 offered ids as
    // well.
    EXPECT_EQ(rows[2].page, s.site.Url("/" + videoId));
    EXPECT_EQ(rows[2].wayOrMissing, "视频页数据");
    EXPECT_EQ(rows[2].count, 1);
    EXPECT_EQ(rows[3].page, "http://127.0.0.1:" + std::to_string(s.api.Port()) +
                                "/video/app/article/information/v23/?group_id=" + videoId +
                                "&item_id=" + videoId + "&…");
    EXPECT_EQ(rows[3].wayOrMissing, "接口的播放信息，音视频分离");
    // Streams are counted, not videos: the answer holds one picture stream and one sound stream.
    EXPECT_EQ(rows[3].count, 2);
    // The device's identity the feed asks with is left out of the table.
    EXPECT_EQ(rows[4].page, "http://" + context_->Config().hosts.feedApiHost +
                                "/video/app/stream/v51/?category=xg_tv_game&…");
    EXPECT_EQ(rows[4].count, 2);
    EXPECT_EQ(rows[4].wayOrMissing, "类目 游戏 的 data 数组");
    // Only the check's reading: nothing went to the program's task files.
    EXPECT_FALSE(std::filesystem::exists(run_->Path() / "xigua_user"));
    EXPECT_FALSE(std::filesystem::exists(run_->Path() / "data" / "dai"));
}

TEST_F(SiteCheckTest, RulesThatFindNothingSayWhatWasMissing) {
    // Valid JSON with nothing to play in it, so the rule fails on the content and not on the
    // request or the parsing.
    standIns_->SetApiAnswer("{\"data\":{}}");
    // No data member at all. The empty array set further down is a different case with its own
    // message: 回答没有 data 数组 here, data 数组为空 there.
    standIns_->feed.SetAnswer("{\"message\":\"success\"}");
    const std::vector<SiteCheckRow> rows =
        CheckSite(*context_, *session_, std::to_string(kSilentAuthor), ShortTimings());
    ASSERT_EQ(Rules(rows), kRulesInOrder);
    EXPECT_FALSE(rows[0].found);
    // The number in the message is listAnswerBound from ShortTimings, and the address is the
    // pattern that was waited for.
    EXPECT_EQ(rows[0].wayOrMissing, "3秒内页面没有收到作品列表回答（https://" +
                                        standIns_->site.Host() +
                                        "/api/videov2/author/new_video_list?to_user_id=?*）");
    // Without the author's videos the first card's video is tried.
    EXPECT_TRUE(rows[1].found);
    EXPECT_EQ(rows[2].page, standIns_->site.Url("/" + kCardIds[0]));
    EXPECT_TRUE(rows[2].found) << rows[2].wayOrMissing;
    EXPECT_FALSE(rows[3].found);
    EXPECT_EQ(rows[3].wayOrMissing, "无播放信息");
    EXPECT_FALSE(rows[4].found);
    EXPECT_EQ(rows[4].wayOrMissing, "回答没有 data 数组");
    // Rows 0, 3 and 4. The search page and the video page are still read.
    EXPECT_EQ(NotFoundCount(rows), 3);

    // A page without cards, and an author whose list is empty: nothing to take an id from.
    context_->Form().SetText("编辑框_关键词页面", standIns_->site.Url("/pages/empty"));
    standIns_->feed.SetAnswer("{\"data\":[]}");
    // 303 was never given to SetAuthor, yet its page does get a list answer, one without videos.
    // Row 0 therefore reports an empty list, where the silent author's row reports that no answer
    // came.
    const std::vector<SiteCheckRow> empty = CheckSite(*context_, *session_, "303", ShortTimings());
    EXPECT_EQ(empty[0].wayOrMissing, "作品列表回答中没有视频（data.videoList）");
    EXPECT_EQ(empty[1].wayOrMissing, "页面已载入，没有视频卡片（HorizontalFeedCard CardListItem）");
    EXPECT_EQ(empty[2].wayOrMissing, "没有可查的视频id");
    EXPECT_EQ(empty[2].page, "");
    EXPECT_EQ(empty[3].wayOrMissing, "没有可查的视频id");
    EXPECT_EQ(empty[4].wayOrMissing, "data 数组为空");
    EXPECT_EQ(NotFoundCount(empty), 5);
}

// The table's lines split at " | ", each cell without the spaces that line it up.
std::vector<std::vector<std::string>> Cells(const std::string& table) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        for (std::size_t start = 0;;) {
            const std::size_t end = line.find(" | ", start);
            // At the last cell `end` is npos, and the huge count that results is cut by substr to
            // the rest of the line.
            std::string cell = line.substr(start, end - start);
            // A cell of spaces only, or an empty one, works too: npos + 1 is 0, so the whole cell
            // is erased.
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            if (end == std::string::npos) {
                break;
            }
            // Steps over the three characters of " | ".
            start = end + 3;
        }
        lines.push_back(cells);
    }
    return lines;
}

std::string ConfigIni(const form::AppConfig& config) {
    return "[hosts]\nSiteHost=" + config.hosts.siteHost +
           "\nSiteDomain=" + config.hosts.siteDomain +
           "\nArticleApiHost=" + config.hosts.articleApiHost +
           "\nFeedApiHost=" + config.hosts.feedApiHost +
           "\n[secrets]\nTtreqToken=" + config.secrets.ttreqToken +
           "\n[browser]\nExtraArgs=" + config.browser.extraArgs.front() + "\n";
}

TEST_F(SiteCheckTest, TheProgramChecksTheConfiguredSiteAndTheSavedAuthor) {
    ProgramFolder folder;
    ASSERT_TRUE(std::filesystem::exists(folder.Program()));
    const form::AppConfig config = standIns_->Config();
    // The unnamed stream is closed at the end of this statement, so the program finds a complete
    // file.
    std::ofstream(folder.Path() / "data" / "config.ini") << ConfigIni(config);
    {
        // The settings as the window saves them; the author as a home address.
        form::FormModel form(config.hosts.siteHost);
        // Two authors are saved, so the check has to take the first and read its id out of the
        // address.
        form.SetText(
            "编辑框_网址list",
            standIns_->site.Url("/home/" + std::to_string(kListingAuthor) + "/") + "\r\n999\r\n");
        form.SetText("编辑框_关键词页面", standIns_->site.Url("/pages/keyword"));
        ASSERT_TRUE(
            SettingsStore(form, folder.Path() / "data" / "setsoft.ini").SaveEditBoxes().written);
    }
    // Taken after the save and compared byte for byte once the program has ended.
    const std::string settings = test_support::ReadFile(folder.Path() / "data" / "setsoft.ini");

    // Earlier tests of the suite may already have fetched this list, so the program's single fetch
    // is measured as a difference.
    const int listAnswersBefore = standIns_->authors.ListAnswers(kListingAuthor);
    // No author id on the command line, which sends the check to the saved list.
    const Finished check = RunProgram(folder, {"--check-site"}, 120s);
    ASSERT_TRUE(check.status.has_value()) << "still running after its bound";
    EXPECT_EQ(*check.status, 0) << check.out << check.err;
    const std::vector<std::vector<std::string>> lines = Cells(check.out);
    // The heading, five rules and the closing line. The line feed at the end of the output adds no
    // eighth line, because getline yields nothing after it.
    ASSERT_EQ(lines.size(), 7u) << check.out;
    EXPECT_EQ(lines[1], (std::vector<std::string>{
                            "作者页作品列表",
                            standIns_->site.Url("/home/" + std::to_string(kListingAuthor) +
                                                "/video/?preActiveKey=home"),
                            "找到 3", "作品列表回答的 data.videoList"}));
    EXPECT_EQ(lines[4][3], "接口的播放信息，音视频分离");
    // The table must be the first thing on standard output, with no other text ahead of it.
    EXPECT_TRUE(check.out.starts_with("规则")) << check.out;
    EXPECT_TRUE(check.out.ends_with("\n全部找到\n")) << check.out;
    EXPECT_EQ(standIns_->authors.ListAnswers(kListingAuthor), listAnswersBefore + 1);
    // Read, not written back; nothing queued.
    EXPECT_EQ(test_support::ReadFile(folder.Path() / "data" / "setsoft.ini"), settings);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "xigua_user"));
}

TEST(SiteCheckProgramTest, AFolderAnotherCopyHoldsIsLeftAlone) {
    ProgramFolder folder;
    ASSERT_TRUE(std::filesystem::exists(folder.Program()));
    // Held by the test itself until the end of the scope, which is how the folder looks to the
    // program while another copy runs in it.
    const util::FileLock otherCopy(RunLockPath(folder.Path()));
    ASSERT_TRUE(otherCopy.Held());

    // An author id is given, so a missing id cannot be what ends the program.
    const Finished check = RunProgram(folder, {"--check-site", "101"}, 60s);
    ASSERT_TRUE(check.status.has_value());
    EXPECT_EQ(*check.status, 1);
    // The refusal goes to standard error alone, which keeps standard output free for a table.
    EXPECT_EQ(check.out, "");
    // Only the beginning is compared, so further lines may follow the first.
    EXPECT_EQ(
        check.err.rfind("corvane: Corvane 已在此文件夹运行：" + folder.Path().string() + "\n", 0),
        0u)
        << check.err;
    // No configuration written, no browser profile made.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data" / "config.ini"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "huancun"));
}

}  // namespace
}  // namespace corvane::app
