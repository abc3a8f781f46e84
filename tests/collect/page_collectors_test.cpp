/*
 * Clicks the form's buttons and follows what the collectors do with cards on locally served pages:
 * open each unknown card's video page, write a record under its author, and add a row to the
 * download list. Site, browser session, store and collectors are shared by the whole suite, while
 * SetUp resets the form fields that matter and TearDown stops whatever still runs. The work
 * happens on other threads, so tests wait with Eventually before they check. Video page visits add
 * up over the suite and are therefore compared with an earlier count or taken for ids of one test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "browser/browser_kit.h"
#include "collect/collectors.h"
#include "tasks/task_files.h"
#include "tests/support/log_lines.h"
#include "tests/support/page_card_site.h"
#include "tests/support/session_test_support.h"
#include "util/json_object.h"

namespace corvane::collect {
namespace {

using namespace std::chrono_literals;
using session::testing::Eventually;
using session::testing::SecureTestSite;
using test_support::CardFields;
using test_support::CardPage;
using test_support::PageCardSite;

constexpr form::ControlName kSearchButton = "按钮_下载搜索页";
constexpr form::ControlName kKeywordButton = "按钮_监控关键词";
constexpr form::ControlName kCategoryButton = "按钮_监控类目";

// Shortens the pauses so that the suite runs quickly. The retry limit is a count, not a time: 200
// retries 50 ms apart still leave a slow page about ten seconds to show its address.
PageCollectorTimings ShortTimings() {
    PageCollectorTimings timings;
    timings.scraper.searchTitlePause = 20ms;
    timings.scraper.keywordTitlePause = 20ms;
    timings.scraper.videoPage.addressRetry = 50ms;
    timings.scraper.videoPage.addressRetryLimit = 200;
    timings.scraper.videoPage.readPause = 20ms;
    timings.monitor.afterNavigate = 300ms;
    // The wait ends as soon as the page has loaded: a short bound would only make a slow
    // load on a busy machine read the page before it is there.
    timings.monitor.notLoadedYet = 15s;
    timings.monitor.afterScroll = 20ms;
    return timings;
}

// Binary mode keeps the bytes as they are on disk, since records are compared exactly. A missing
// file reads as an empty string, so the comparison fails with a readable message.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The title ends with the last two characters of `id`, which makes cards distinguishable in logs
// and rows: an id ending in 02 gives 王者荣耀02 once the tags are gone. `id` may also be a link, but
// needs at least two characters, as substr would throw otherwise.
CardFields Card(const std::string& id, const std::string& author, const std::string& cover) {
    return {id,     "王者<em class=\"highlight\">荣耀</em>" + id.substr(id.size() - 2),
            author, "3天前",
            "12万", cover,
            "03:12"};
}

// For search and channel cards, whose covers have their size replaced behind crop-center. The
// argument only makes the address distinct.
std::string CropCover(const std::string& id) {
    return "https://p3.test/img/" + id + "~tplv-crop-center:320:180.jpg";
}

// For keyword cards, whose covers have another size mark and end up as .jpg.
std::string WebpCover(const std::string& id) {
    return "https://p3.test/img/" + id + "~tplv-xg-center-qs:480:270:q80.webp";
}

// The search button and the two page monitors over a real headless Chromium and the
// local stand-in for the site's search, keyword and channel pages.
class PageCollectorsTest : public session::testing::BrowserSessionSuite {
protected:
    // The order follows the dependencies: pages_ must exist before the routes are added, the
    // context before the form is touched, and the session, store and reporter before the
    // collectors that are built from them. RegisterCommands comes last and connects the buttons
    // the tests click.
    static void SetUpTestSuite() {
        pages_ = std::make_unique<PageCardSite>();
        SetUpSiteAndContext([](SecureTestSite& site) { pages_->AddRoutes(site.Routes()); },
                            "corvane-pages");
        Form().SetChecked("选择框_输出日志", true);
        SetUpSession();
        session_->StartSessionPoller();
        store_ = std::make_unique<tasks::TaskStore>(*context_, tasks::AdmissionServices{});
        reporter_ = std::make_unique<dedup::DedupReporter>(*context_);
        collectors_ = std::make_unique<Collectors>(*context_, *session_, *store_, *reporter_,
                                                   MonitorTimings{}, ShortTimings());
        collectors_->RegisterCommands();
    }

    // Releases things in reverse: the collectors go before the store, reporter and session they
    // were given. pages_ goes after the base class has torn down the site, because it supplied
    // that site's routes.
    static void TearDownTestSuite() {
        collectors_.reset();
        reporter_.reset();
        store_.reset();
        BrowserSessionSuite::TearDownTestSuite();
        pages_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(siteStarted_);
        Form().SetChecked("选择框_无界面", true);
        Form().SetChecked("选择框_嵌入软件", false);
        Form().SetText("编辑框2视频间隔", "0");
        // The caption is part of the button's state. A click on this text, or on 下载此搜索页所有视频,
        // starts a run; on 停止 or a progress text it brings the button back to idle. A caption left
        // by an earlier test would thus turn the first click into something else.
        Form().SetText(kSearchButton, "下载此搜索页");
        Form().ClearRows("超级列表框1");
        pages_->SetVideoPageDelay(0ms);
        ASSERT_TRUE(StartBrowser());
        // What the pane still shows of earlier tests would count as new lines.
        Form().SetText("编辑框_日志", "");
        log_ = std::make_unique<form::LogLines>(Form());
    }

    void TearDown() override {
        const std::pair<form::ControlName, const char*> buttons[] = {
            {kKeywordButton, "开始监控关键词"}, {kCategoryButton, "开始监控类目"}};
        // Only a monitor whose caption is not its start text is clicked, since a click on an idle
        // one would start it.
        for (const auto& [button, startText] : buttons) {
            if (Form().Text(button) != startText) {
                Form().Click(button);
            }
        }
        // Clicking only asks for the stop. The workers use the shared browser and form, so the
        // next test must not begin before they have ended.
        EXPECT_TRUE(Eventually([] { return !AnyRunning(); }, 10s));
        if (HasFailure()) {
            for (const auto& line : log_->All()) {
                std::cerr << "log: " << line << "\n";
            }
        }
        log_.reset();
    }

    static bool AnyRunning() {
        return collectors_->SearchPage().Running() || collectors_->KeywordMonitor().Running() ||
               collectors_->CategoryMonitor().Running();
    }

    static form::FormModel& Form() { return context_->Form(); }
    static std::size_t Rows() { return Form().RowCount("超级列表框1"); }

    // Keeps using the browser of an earlier test if it still has a session. After a fresh start
    // the session shows up with a delay, so a successful StartBrowser() alone is not enough to go
    // on.
    static bool StartBrowser() {
        if (browser::form_get_active_session_id(session_->Browser()) != 0 &&
            session_->CurrentSession() != 0) {
            return true;
        }
        return session_->StartBrowser() != 0 &&
               Eventually([] { return session_->CurrentSession() != 0; }, 20s);
    }

    // The page has to be stored before the browser asks for it. Waiting for the closing body tag
    // makes sure that a click on the search button reads the complete page.
    static bool Show(const std::string& page, const std::string& html) {
        pages_->SetPage(page, html);
        return session_->Navigate(site_->Url("/pages/" + page)) &&
               session_->WaitLoaded("</body>", 15s);
    }

    // The existence of this file is what marks a card as known, so tests create it to have a card
    // skipped and check for it to see that a card was taken.
    static std::filesystem::path Record(const std::string& author, const std::string& id) {
        return tasks::AuthorRecordPath(runFolder_->Path(), author, id);
    }

    static inline std::unique_ptr<PageCardSite> pages_;
    static inline std::unique_ptr<tasks::TaskStore> store_;
    static inline std::unique_ptr<dedup::DedupReporter> reporter_;
    static inline std::unique_ptr<Collectors> collectors_;
    std::unique_ptr<form::LogLines> log_;
};

TEST_F(PageCollectorsTest, TheSearchPageQueuesOnlyCardsWithoutARecord) {
    const CardFields known = Card("7200000000000000001", "作者甲", CropCover("1"));
    const CardFields fresh = Card("7200000000000000002", "作者乙", CropCover("2"));
    util::JsonObject record;
    record.SetString("title", "already here");
    // Written before the run, so the first card counts as known although it has no row in the
    // list. Its unusual title later shows that the file was left alone.
    std::filesystem::create_directories(Record(known.author, known.id).parent_path());
    ASSERT_TRUE(
        record.SaveToFile(Record(known.author, known.id), util::Durability::kProcessCrashSafe));
    // Visits are counted over the whole suite, so only the difference belongs to this test.
    const int visitsBefore = pages_->VideoPageVisits();
    ASSERT_TRUE(Show("search", CardPage(test_support::SearchPageCard(known) +
                                        test_support::SearchPageCard(fresh))));

    // The caption the window starts with already starts the download.
    EXPECT_EQ(Form().Text(kSearchButton), "下载此搜索页");
    Form().Click(kSearchButton);
    ASSERT_TRUE(Eventually([] { return !collectors_->SearchPage().Running(); }, 30s));

    EXPECT_EQ(log_->Count("读取搜索页数据：2"), 1);
    EXPECT_EQ(log_->Count("视频任务已添加，跳过：" + known.id), 1);
    EXPECT_EQ(log_->Count("添加下载任务："), 1);
    EXPECT_EQ(log_->Count("添加下载任务：" + fresh.id + "王者荣耀02"), 1);
    EXPECT_EQ(log_->Count("读取到视频：王者荣耀"), 4);  // twice per card
    EXPECT_EQ(log_->All().back(), "此搜索页任务索引完成");
    // One visit for two cards: a known card is skipped before its video page is opened.
    EXPECT_EQ(pages_->VideoPageVisits() - visitsBefore, 1);
    EXPECT_EQ(pages_->VideoPageVisits(fresh.id), 1);
    ASSERT_EQ(Rows(), 1u);
    // The row holds number, title, media id, cover and article id, and the author in the tenth
    // cell. The media id comes from the video page, while the cover is the card's with 320:180
    // replaced by 1680:940.
    EXPECT_EQ(Form().Row("超级列表框1", 0),
              (std::vector<std::string>{"1", "王者荣耀02", "v0" + fresh.id,
                                        "https://p3.test/img/2~tplv-crop-center:1680:940.jpg",
                                        fresh.id, "", "", "", "", "作者乙", ""}));
    // The comparison is exact, so it also fixes the order of the keys. The duration keeps the
    // </span> that the search mode cuts along with it.
    EXPECT_EQ(ReadFile(Record(fresh.author, fresh.id)),
              "{\"title\":\"王者荣耀02\",\"日期\":\"3天前\",\"播放量\":\"12万\",\"视频id\":\"" +
                  fresh.id +
                  "\",\"封面\":\"https://p3.test/img/2~tplv-crop-center:1680:940.jpg\","
                  "\"时长\":\"03:12</span>\",\"videoid\":\"v0" +
                  fresh.id + "\"}");
    EXPECT_EQ(ReadFile(Record(known.author, known.id)), "{\"title\":\"already here\"}");
    // Progress counts skipped cards too: one known and one new card make 2/2.
    EXPECT_EQ(Form().Text(kSearchButton), "添加任务2/2");

    // Finished, the button keeps its progress: one click makes it idle, the next starts.
    Form().Click(kSearchButton);
    EXPECT_EQ(Form().Text(kSearchButton), "下载此搜索页所有视频");
    EXPECT_FALSE(collectors_->SearchPage().Running());
    ASSERT_TRUE(Show("search", CardPage(test_support::SearchPageCard(fresh))));
    Form().Click(kSearchButton);
    // The first run wrote the record for this card, so the second run skips it, with no further
    // visit and no second row.
    ASSERT_TRUE(Eventually([&] { return log_->Count("此搜索页任务索引完成") == 2; }, 30s));
    EXPECT_EQ(log_->Count("视频任务已添加，跳过：" + fresh.id), 1);
    EXPECT_EQ(pages_->VideoPageVisits() - visitsBefore, 1);
    EXPECT_EQ(Rows(), 1u);
}

TEST_F(PageCollectorsTest, ASearchPageWithoutCardsEndsAtOnceSayingTheSiteMayHaveChanged) {
    ASSERT_TRUE(Show("empty-search", CardPage("<p>没有结果</p>")));
    Form().SetText(kSearchButton, "下载此搜索页所有视频");
    Form().Click(kSearchButton);
    ASSERT_TRUE(Eventually([] { return !collectors_->SearchPage().Running(); }, 10s));
    // The run has ended by itself, but the caption still says 停止. The click further down therefore
    // only returns the button to idle and starts nothing.
    EXPECT_EQ(Form().Text(kSearchButton), "停止");
    const std::string said =
        "网站可能已改版：" + site_->Url("/pages/empty-search") + " 已打开，但没有找到视频卡片";
    EXPECT_EQ(log_->All(), std::vector<std::string>{said});
    EXPECT_EQ(Form().Text("状态条1"), said);
    Form().Click(kSearchButton);
    EXPECT_EQ(Form().Text(kSearchButton), "下载此搜索页所有视频");

    // Each start is a run of its own; a blank page is no page of the site.
    Form().Click(kSearchButton);
    ASSERT_TRUE(Eventually([&] { return log_->Count("网站可能已改版：") == 2; }, 10s));
    ASSERT_TRUE(Eventually([] { return !collectors_->SearchPage().Running(); }, 10s));
    ASSERT_TRUE(session_->Navigate("about:blank"));
    // The run must not begin while the session still reports the old address, or it would log the
    // message a third time.
    ASSERT_TRUE(Eventually([] { return session_->PageAddress() == "about:blank"; }, 10s));
    // Two clicks are needed: the previous run ended without cards and left 停止 on the button, so
    // the first click makes it idle and the second one starts the run on the blank page.
    Form().Click(kSearchButton);
    Form().Click(kSearchButton);
    ASSERT_TRUE(Eventually([] { return !collectors_->SearchPage().Running(); }, 10s));
    EXPECT_EQ(log_->Count("网站可能已改版："), 2);
}

TEST_F(PageCollectorsTest, AKeywordPageWithoutCardsIsReadAgainAndSaidOncePerStart) {
    pages_->SetPage("keyword-empty", CardPage("<p>没有结果</p>"));
    Form().SetText("编辑框_关键词页面", site_->Url("/pages/keyword-empty"));
    Form().SetText("编辑框_关键词监控深度", "0");
    Form().SetText("编辑框_关键词刷新间隔秒", "0");
    const std::string said =
        "网站可能已改版：" + site_->Url("/pages/keyword-empty") + " 已打开，但没有找到视频卡片";

    // Each round lets the monitor load the page at least three times before it is stopped. The
    // message count must equal the number of starts, 1 and then 2, however often the page was read
    // in between.
    for (int start = 1; start <= 2; ++start) {
        const int visitsBefore = pages_->PageVisits("keyword-empty");
        Form().Click(kKeywordButton);
        ASSERT_TRUE(Eventually(
            [&] { return pages_->PageVisits("keyword-empty") >= visitsBefore + 3; }, 30s));
        // Unlike the channel monitor, this one keeps running when a page has no cards.
        EXPECT_TRUE(collectors_->KeywordMonitor().Running());
        Form().Click(kKeywordButton);
        ASSERT_TRUE(Eventually([] { return !collectors_->KeywordMonitor().Running(); }, 10s));
        EXPECT_EQ(log_->Count(said), start);
        EXPECT_EQ(Form().Text("状态条1"), said);
    }
    EXPECT_EQ(log_->Count("读取搜索页数据："), 0);
}

TEST_F(PageCollectorsTest, TheKeywordMonitorReadsEachCardsAuthorAndReadsAgain) {
    const CardFields first = Card("7300000000000000001", "作者丙", WebpCover("1"));
    const CardFields second = Card("7300000000000000002", "作者丁", WebpCover("2"));
    pages_->SetPage("keyword", CardPage(test_support::KeywordPageCard(first) +
                                        test_support::KeywordPageCard(second)));
    Form().SetText("编辑框_关键词页面", site_->Url("/pages/keyword"));
    Form().SetText("编辑框_关键词监控深度", "2");
    Form().SetText("编辑框_关键词刷新间隔秒", "1秒");  // read as 1

    Form().Click(kKeywordButton);
    EXPECT_EQ(Form().Text(kKeywordButton), "停止");
    ASSERT_TRUE(Eventually([] { return Rows() == 2; }, 30s)) << Rows();
    // The next read finds both known.
    ASSERT_TRUE(Eventually([&] { return log_->Count("视频任务已添加，跳过：") >= 2; }, 30s));
    EXPECT_GE(pages_->PageVisits("keyword"), 2);
    // The monitor goes on reading while the test checks, so counts that grow with each read are
    // tested with at least. The visits are exact: known cards are never opened again.
    EXPECT_EQ(pages_->VideoPageVisits(first.id) + pages_->VideoPageVisits(second.id), 2);
    EXPECT_GE(log_->Count("此搜索页任务索引完成"), 1);
    // rfind with position 0 can match only at the beginning, so this tests for a prefix without
    // depending on the numbers after it.
    EXPECT_EQ(Form().Text("标签_浏览器提示").rfind("添加任务", 0), 0u);

    // Compared with a search page record, the duration has no stray </span> and the cover has
    // become a .jpg.
    EXPECT_EQ(ReadFile(Record("作者丁", second.id)),
              "{\"title\":\"王者荣耀02\",\"日期\":\"3天前\",\"播放量\":\"12万\",\"视频id\":\"" +
                  second.id +
                  "\",\"封面\":\"https://p3.test/img/2~tplv-xg-center-qs:1680:940:q80.jpg\","
                  "\"时长\":\"03:12\",\"videoid\":\"v0" +
                  second.id + "\"}");
    EXPECT_TRUE(std::filesystem::exists(Record("作者丙", first.id)));
    EXPECT_EQ(Form().Row("超级列表框1", 0)[9], "作者丙");
    EXPECT_EQ(Form().Row("超级列表框1", 1)[9], "作者丁");

    Form().Click(kKeywordButton);
    EXPECT_EQ(Form().Text(kKeywordButton), "开始监控关键词");
    EXPECT_TRUE(Eventually([] { return !collectors_->KeywordMonitor().Running(); }, 5s));
}

TEST_F(PageCollectorsTest, TheChannelMonitorKeepsTitleTagsAndEndsWhenThePageHasNoCards) {
    const CardFields first = Card("7400000000000000001", "作者戊", CropCover("1"));
    const CardFields second = Card("7400000000000000002", "作者己", CropCover("2"));
    pages_->SetPage("channel", CardPage(test_support::ChannelPageCard(first) +
                                        test_support::ChannelPageCard(second)));
    Form().SetText("编辑框_分类url", site_->Url("/pages/channel"));
    Form().SetText("编辑框_监控深度", "1");
    Form().SetText("编辑框_监控间隔时间", "x");  // no number: no pause

    Form().Click(kCategoryButton);
    ASSERT_TRUE(Eventually([] { return Rows() == 2; }, 30s)) << Rows();
    // The channel mode leaves the tags in the title, and they reach the list unchanged.
    EXPECT_EQ(Form().Row("超级列表框1", 0)[1], "王者<em class=\"highlight\">荣耀</em>01");
    EXPECT_EQ(Form().Row("超级列表框1", 1)[9], "作者己");
    // The progress of this monitor appears in the group box, while its button keeps the stop
    // caption.
    EXPECT_EQ(Form().Text("分组框_监控类目"), "添加任务2/2");
    EXPECT_TRUE(Eventually([&] { return log_->Count("此分类页任务索引完成") >= 1; }, 10s));
    // The channel has a completion line of its own; the search page's line must not appear.
    EXPECT_EQ(log_->Count("此搜索页任务索引完成"), 0);
    EXPECT_TRUE(collectors_->CategoryMonitor().Running());

    EXPECT_EQ(log_->Count("网站可能已改版："), 0);

    // The channel has nothing left: the next read ends the monitor by itself, and says so.
    pages_->SetPage("channel", CardPage("<div class=\"HorizontalFeedCard\"></div>"));
    ASSERT_TRUE(Eventually([] { return !collectors_->CategoryMonitor().Running(); }, 30s));
    // As with the search button, a run that ends by itself leaves the caption at 停止, and a click
    // is needed to return to the start text.
    EXPECT_EQ(Form().Text(kCategoryButton), "停止");
    EXPECT_EQ(Rows(), 2u);
    EXPECT_EQ(log_->Count("网站可能已改版：" + site_->Url("/pages/channel") +
                          " 已打开，但没有找到视频卡片"),
              1);
    Form().Click(kCategoryButton);
    EXPECT_EQ(Form().Text(kCategoryButton), "开始监控类目");
}

TEST_F(PageCollectorsTest, AStopWhileACardsVideoPageLoadsLeavesTheCardForLater) {
    const CardFields card = Card("7500000000000000001", "作者庚", WebpCover("1"));
    pages_->SetPage("stop", CardPage(test_support::KeywordPageCard(card)));
    // The delay is longer than the 2 s allowed below for stopping, so the test passes only if the
    // stop interrupts the wait for the video page instead of sitting it out.
    pages_->SetVideoPageDelay(5s);
    Form().SetText("编辑框_关键词页面", site_->Url("/pages/stop"));
    Form().SetText("编辑框_关键词监控深度", "0");
    // With 600 seconds between reads, the monitor does not read the page a second time during the
    // test.
    Form().SetText("编辑框_关键词刷新间隔秒", "600");

    Form().Click(kKeywordButton);
    // Once the visit is counted, the request has arrived but its answer is still held back, which
    // is the moment the stop has to hit.
    ASSERT_TRUE(Eventually([&] { return pages_->VideoPageVisits(card.id) == 1; }, 30s));
    Form().Click(kKeywordButton);
    EXPECT_TRUE(Eventually([] { return !collectors_->KeywordMonitor().Running(); }, 2s));
    EXPECT_EQ(Form().Text(kKeywordButton), "开始监控关键词");
    // A record written before the video page was read would make the next start skip this card for
    // good. So after a stop there must be no record, no log line and no row.
    EXPECT_FALSE(std::filesystem::exists(Record(card.author, card.id)));
    EXPECT_EQ(log_->Count("添加下载任务："), 0);
    EXPECT_EQ(Rows(), 0u);

    pages_->SetVideoPageDelay(0ms);
    // The same card is picked up in full by a new start, now that the page answers at once.
    Form().Click(kKeywordButton);
    ASSERT_TRUE(Eventually([] { return Rows() == 1; }, 30s));
    EXPECT_TRUE(std::filesystem::exists(Record(card.author, card.id)));
}

TEST_F(PageCollectorsTest, CardsLinkingNewerAddressFormsAreQueuedUnderTheirVideoId) {
    const CardFields video = Card("video/7700000000000000001/", "作者壬", WebpCover("1"));
    const CardFields item = Card("i7700000000000000002/", "作者壬", WebpCover("2"));
    // The number in the path, 77…90, is the series; the id in the query, 77…03, is the episode
    // that must be used.
    const CardFields episode =
        Card("7700000000000000090?id=7700000000000000003", "作者壬", WebpCover("3"));
    ASSERT_TRUE(Show("newer", CardPage(test_support::KeywordPageCard(video) +
                                       test_support::KeywordPageCard(item) +
                                       test_support::KeywordPageCard(episode))));
    Form().SetText("编辑框_关键词页面", site_->Url("/pages/newer"));
    Form().SetText("编辑框_关键词监控深度", "0");
    Form().SetText("编辑框_关键词刷新间隔秒", "600");

    Form().Click(kKeywordButton);
    ASSERT_TRUE(Eventually([] { return Rows() == 3; }, 30s)) << Rows();
    // Row, visit and record must all use the bare id, not the link, so the three address forms
    // lead to the same kind of entry as a plain id.
    const std::string ids[] = {"7700000000000000001", "7700000000000000002", "7700000000000000003"};
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(Form().Row("超级列表框1", row)[4], ids[row]);
        EXPECT_EQ(Form().Row("超级列表框1", row)[2], "v0" + ids[row]);
        EXPECT_EQ(pages_->VideoPageVisits(ids[row]), 1) << ids[row];
        EXPECT_TRUE(std::filesystem::exists(Record("作者壬", ids[row]))) << ids[row];
    }
    // The series number itself must never be opened as a video.
    EXPECT_EQ(pages_->VideoPageVisits("7700000000000000090"), 0);
    EXPECT_EQ(log_->Count("视频id不是数字"), 0);
}

TEST_F(PageCollectorsTest, CardIdsAndAuthorsFromThePageNameNothingOutsideTheRecords) {
    const CardFields upward = Card("../../../escape", "作者辛", CropCover("1"));
    // A number too long to be an id.
    const CardFields lettered = Card("video/76000000000000000011abc", "作者辛", CropCover("2"));
    // This card has a proper id and is queued; only its author would lead out of the record folder
    // if it were used as a path unchanged.
    const CardFields strayAuthor = Card("7600000000000000002", "../../逃逸", CropCover("3"));
    const int visitsBefore = pages_->VideoPageVisits();
    ASSERT_TRUE(Show("untrusted", CardPage(test_support::SearchPageCard(upward) +
                                           test_support::SearchPageCard(lettered) +
                                           test_support::SearchPageCard(strayAuthor))));
    Form().Click(kSearchButton);
    ASSERT_TRUE(Eventually([&] { return log_->Count("此搜索页任务索引完成") == 1; }, 30s));

    // The cards with ../../../escape and with the 20-digit number are refused and logged, and the
    // run goes on to the third card.
    EXPECT_EQ(log_->Count("视频id不是数字，不添加任务："), 2);
    EXPECT_EQ(pages_->VideoPageVisits() - visitsBefore, 1);  // only the card with a real id
    ASSERT_EQ(Rows(), 1u);
    const std::filesystem::path record = Record(strayAuthor.author, strayAuthor.id);
    EXPECT_TRUE(std::filesystem::exists(record));
    // The record lies exactly two levels below xigua_user's parent folder contents: one author
    // folder, then the file. So the slashes and dots in the author did not create further levels
    // or climb upwards.
    EXPECT_EQ(record.parent_path().parent_path(), runFolder_->Path() / "xigua_user");
    // Taken literally, xigua_user/../../逃逸 would land beside the run folder, and with one step
    // fewer inside it. Neither folder may exist.
    EXPECT_FALSE(std::filesystem::exists(runFolder_->Path().parent_path() / "逃逸"));
    EXPECT_FALSE(std::filesystem::exists(runFolder_->Path() / "逃逸"));
    // Looks through the whole run folder, since the refused id could have left a file somewhere
    // other than among the records.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(runFolder_->Path())) {
        EXPECT_EQ(entry.path().filename().string().find("escape"), std::string::npos)
            << entry.path();
    }
}

}  // namespace
}  // namespace corvane::collect
