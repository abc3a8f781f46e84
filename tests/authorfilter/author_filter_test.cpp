/*
 * Drives the author filter from a button press to list rows, a CSV file or a menu action, on pages
 * that each test fills first. Site, browser session and filter are static and shared by the suite,
 * so SetUp puts the form back to known values and TearDown ends a run that is still going. Tests
 * press a button, poll until Running() is false and then compare the rows. State such as page
 * visits and opened files carries over, so tests that need those take the count beforehand and
 * compare with it.
 */
#include "authorfilter/author_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/browser_kit.h"
#include "tests/support/author_filter_site.h"
#include "tests/support/log_lines.h"
#include "tests/support/session_test_support.h"
#include "util/text.h"

namespace corvane::authorfilter {
namespace {

using namespace std::chrono_literals;
using session::testing::Eventually;
using session::testing::SecureTestSite;
using test_support::AuthorFilterSite;
using test_support::FilterAuthor;
using test_support::UserLink;

// One button starts and stops a run, and its caption decides which: with 开始检测 a click starts, with
// 停止检测 it stops the run or, if that has already ended, only resets the caption.
constexpr form::ControlName kStartButton = "按钮10";
constexpr form::ControlName kAuthorList = "超级列表框_筛选";
// "王者荣耀" as UTF-8 bytes, each written as %XX.
constexpr const char* kEncodedKeyword = "%E7%8E%8B%E8%80%85%E8%8D%A3%E8%80%80";

// Fields not set here keep the defaults of AuthorFilterTimings.
AuthorFilterTimings ShortTimings() {
    AuthorFilterTimings timings;
    timings.collect.afterRow = 0ms;
    timings.collect.afterScroll = 50ms;
    timings.details.loadBound = 15s;
    timings.details.afterLoad = 0ms;
    // Nine polls of 200 ms: 1.8 s for each author's header to show.
    timings.details.headerPoll = 200ms;
    timings.details.beforeCards = 0ms;
    timings.details.beforeCounts = 0ms;
    timings.details.afterAuthor = 0ms;
    return timings;
}

dedup::HaokanCheckTimings ShortHaokanTimings() {
    dedup::HaokanCheckTimings timings;
    timings.countPause = 10ms;
    return timings;
}

// tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024. The seconds stay 0,
// which is why the exported file's name ends with the minutes.
std::tm ExportTime() {
    std::tm time{};
    time.tm_year = 124;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 7;
    return time;
}

// The author filter over a real headless Chromium and the local stand-in for the site's
// search, channel and author pages and for Haokan's search.
class AuthorFilterTest : public session::testing::BrowserSessionSuite {
protected:
    // The order follows the dependencies: the route callback dereferences pages_, the checks take
    // the context and the session, and the filter takes all three. Until RegisterCommands has run,
    // clicks on the form do not reach the filter.
    static void SetUpTestSuite() {
        pages_ = std::make_unique<AuthorFilterSite>();
        SetUpSiteAndContext([](SecureTestSite& site) { pages_->AddRoutes(site.Routes()); },
                            "corvane-authorfilter");
        SetUpSession();
        session_->StartSessionPoller();
        haokan_ = std::make_unique<dedup::HaokanChecks>(*context_, *session_, ShortHaokanTimings());
        filter_ = std::make_unique<AuthorFilter>(*context_, *session_, *haokan_, ShortTimings(),
                                                 ExportTime);
        filter_->RegisterCommands();
    }

    // Reverse order of the setup: the filter was built on the checks and the session, so it goes
    // first. pages_ goes last because the site that the base class handles still has its routes.
    static void TearDownTestSuite() {
        filter_.reset();
        haokan_.reset();
        BrowserSessionSuite::TearDownTestSuite();
        pages_.reset();
    }

    // The form outlives each test, so whatever a test may have changed is set again here. The
    // caption matters most: a run that ended by itself leaves 停止检测, and RunToEnd would then refuse
    // to start.
    void SetUp() override {
        ASSERT_TRUE(siteStarted_);
        Form().SetChecked("选择框_无界面", true);
        Form().SetChecked("选择框_嵌入软件", false);
        Form().ClearRows(kAuthorList);
        Form().SetText(kStartButton, "开始检测");
        Form().SetText("编辑框_页码", "2");
        Form().SetText("编辑框7", "1000");
        Form().SetChecked("单选框_关键词", true);
        Form().SetChecked("单选框_标题", true);
        Form().SetChecked("选择框_读取信息", false);
        Form().SetChecked("选择框_自动导出", false);
        Form().SetChecked("选择框_好看视频", false);
        ASSERT_TRUE(StartBrowser());
    }

    // Also runs after a failed assertion, which can leave a run going. Without the stop and the
    // wait, that run could still add rows while the next test is clearing the list.
    void TearDown() override {
        if (filter_->Running()) {
            Form().Click(kStartButton);
        }
        EXPECT_TRUE(Eventually([] { return !filter_->Running(); }, 10s));
    }

    static form::FormModel& Form() { return context_->Form(); }
    static std::size_t Rows() { return Form().RowCount(kAuthorList); }

    // A browser left by an earlier test is reused when it has both an active page and a current
    // session. After a new start the session shows up later than the call returns, so it is polled
    // for up to 20 s.
    static bool StartBrowser() {
        if (browser::form_get_active_session_id(session_->Browser()) != 0 &&
            session_->CurrentSession() != 0) {
            return true;
        }
        return session_->StartBrowser() != 0 &&
               Eventually([] { return session_->CurrentSession() != 0; }, 20s);
    }

    // Presses 开始检测 and waits for the run to end by itself.
    static bool RunToEnd(std::chrono::seconds bound = 60s) {
        // With the stop caption a click would start nothing, and Running() being false would then
        // pass for a finished run.
        if (Form().Text(kStartButton) != "开始检测") {
            return false;
        }
        // The poll below relies on Running() being true by the time Click returns; otherwise it
        // would succeed before the run began.
        Form().Click(kStartButton);
        return Eventually([] { return !filter_->Running(); }, bound);
    }

    static std::string Home(const std::string& id) { return site_->Url("/home/" + id + "/video/"); }

    // A row as it stands before its details are read: number, id and home address are filled,
    // while nickname (2), followers (4), date (5) and the three counts (6 to 8) are empty.
    static std::vector<std::string> ListedRow(const std::string& number, const std::string& id) {
        return {number, id, "", Home(id), "", "", "", "", ""};
    }

    // Compares the whole target, path and query, so the percent encoding has to match as well.
    static bool Requested(const std::string& target) {
        for (const auto& request : site_->Requests()) {
            if (request.target == target) {
                return true;
            }
        }
        return false;
    }

    static inline std::unique_ptr<AuthorFilterSite> pages_;
    static inline std::unique_ptr<dedup::HaokanChecks> haokan_;
    static inline std::unique_ptr<AuthorFilter> filter_;
};

// Repeats are dropped within one keyword but not across keywords: five links to 111 and one to 222
// give rows 1 and 2, then 111 under the second keyword gives row 3. The numbering runs on.
TEST_F(AuthorFilterTest, EachKeywordListsItsAuthorsOnceAndAgainUnderTheNextKeyword) {
    std::string first;
    for (int i = 0; i < 5; ++i) {
        first += UserLink("111");
    }
    first += UserLink("222");
    // Neither a home address nor a positive id: skipped.
    first += R"(<a class="user__name" href="/about/">关于</a>)" + UserLink("0") + UserLink("abc");
    pages_->SetSearchPage("王者荣耀", first);
    pages_->SetSearchPage("吃鸡", UserLink("111"));
    // The blank line and the trailing line end must not count as keywords.
    Form().SetText("编辑框_采集关键词", "王者荣耀\r\n\r\n吃鸡\r\n");
    const int visitsBefore = pages_->HomePageVisits();

    ASSERT_TRUE(RunToEnd());

    // Two reads of each page (编辑框_页码 = 2): the second lists nobody new.
    ASSERT_EQ(Rows(), 3u);
    EXPECT_EQ(Form().Row(kAuthorList, 0), ListedRow("1", "111"));
    EXPECT_EQ(Form().Row(kAuthorList, 1), ListedRow("2", "222"));
    EXPECT_EQ(Form().Row(kAuthorList, 2), ListedRow("3", "111"));
    EXPECT_TRUE(
        Requested(std::string("/search/") + kEncodedKeyword + "/?tab_name=search&typeIndex=0"));
    EXPECT_TRUE(Requested("/search/%E5%90%83%E9%B8%A1/?tab_name=search&typeIndex=0"));
    EXPECT_EQ(pages_->HomePageVisits(), visitsBefore);  // no details without 选择框_读取信息

    // Ended by itself, the button keeps "停止检测": one click resets it, the next starts.
    EXPECT_EQ(Form().Text(kStartButton), "停止检测");
    Form().Click(kStartButton);
    EXPECT_EQ(Form().Text(kStartButton), "开始检测");
    EXPECT_FALSE(filter_->Running());
    EXPECT_EQ(Rows(), 3u);
}

// Zero pages means that nothing is read, so author 333 is not listed although the page holds the
// link. The address and the title still have to be those of the search.
TEST_F(AuthorFilterTest, WithNoPagesToReadTheSearchIsStillOpenedAndTitled) {
    pages_->SetSearchPage("王者荣耀", UserLink("333"));
    Form().SetText("编辑框_采集关键词", "王者荣耀");
    Form().SetText("编辑框_页码", "0");
    struct Case {
        const char* searchType;
        const char* typeIndex;
    };
    const Case cases[] = {{"单选框_标题", "0"}, {"单选框_昵称", "3"}};
    for (const Case& c : cases) {
        // The name comes from the table at run time, so it is looked up with Find; dereferencing
        // the result requires a known control name.
        Form().SetChecked(*form::ControlName::Find(c.searchType), true);
        // The previous case's run left the stop caption behind, and RunToEnd returns false unless
        // it finds the start caption.
        Form().SetText(kStartButton, "开始检测");
        ASSERT_TRUE(RunToEnd());
        const std::string address = std::string("/search/") + kEncodedKeyword +
                                    "/?tab_name=search&typeIndex=" + c.typeIndex;
        EXPECT_EQ(session_->PageAddress(), site_->Url(address)) << c.searchType;
        EXPECT_EQ(session_->ElementText("title", 1), std::string("关键词搜索：") + kEncodedKeyword);
    }
    EXPECT_EQ(Rows(), 0u);
}

TEST_F(AuthorFilterTest, APageWithoutAuthorNamesIsSaidOncePerRun) {
    Form().SetChecked("选择框_输出日志", true);
    form::LogLines log(Form());
    // Authors written some other way than the names the filter reads.
    const std::string redesigned =
        R"(<div class="author-card"><a class="author-card__name" href="/home/901/">新</a></div>)";
    pages_->SetSearchPage("王者荣耀", redesigned);
    pages_->SetSearchPage("吃鸡", redesigned);
    Form().SetText("编辑框_采集关键词", "王者荣耀\r\n吃鸡");
    // The text names the first keyword's address. The second page lacks the names too but adds no
    // line, so the log holds exactly one entry.
    const std::string said =
        "网站可能已改版：作者搜索页 " +
        site_->Url(std::string("/search/") + kEncodedKeyword + "/?tab_name=search&typeIndex=0") +
        " 没有 .user__name";

    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Rows(), 0u);
    EXPECT_EQ(log.All(), std::vector<std::string>{said});
    EXPECT_EQ(Form().Text("状态条1"), said);

    // The next run says it again; a page with names, or no page read at all, says nothing.
    Form().Click(kStartButton);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(log.Count(said), 2);
    pages_->SetSearchPage("王者荣耀", UserLink("911"));
    Form().SetText("编辑框_采集关键词", "王者荣耀");
    Form().Click(kStartButton);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Rows(), 1u);
    Form().SetText("编辑框_页码", "0");
    pages_->SetSearchPage("王者荣耀", redesigned);
    Form().Click(kStartButton);
    ASSERT_TRUE(RunToEnd());
    // Searches for the common beginning instead of the full text, so a message about some other
    // address would be counted too.
    EXPECT_EQ(log.Count("网站可能已改版："), 2);
}

// 单选框4 switches from keywords to channel addresses, one per line. As with keywords, an author is
// listed once per address: 401 is on both channels and gets rows 1 and 3.
TEST_F(AuthorFilterTest, CategoryModeReadsEachChannelAddressAsItIs) {
    pages_->SetChannelPage("yinyue", UserLink("401") + UserLink("402"));
    pages_->SetChannelPage("youxi", UserLink("401"));
    Form().SetChecked("单选框4", true);
    const std::string music = site_->Url("/channel/yinyue/");
    const std::string games = site_->Url("/channel/youxi/");
    Form().SetText("编辑框_类目", music + "\r\n" + games);

    ASSERT_TRUE(RunToEnd());

    ASSERT_EQ(Rows(), 3u);
    EXPECT_EQ(Form().Row(kAuthorList, 0), ListedRow("1", "401"));
    EXPECT_EQ(Form().Row(kAuthorList, 1), ListedRow("2", "402"));
    EXPECT_EQ(Form().Row(kAuthorList, 2), ListedRow("3", "401"));
    // The browser is left on the last address of the list, and the title carries that address
    // unencoded.
    EXPECT_EQ(session_->PageAddress(), games);
    EXPECT_EQ(session_->ElementText("title", 1), "类目搜索：" + games);
}

// What a new user does: two keywords, details and export ticked, one press.
TEST_F(AuthorFilterTest, DetailsAreReadForEveryAuthorAndTheListIsExported) {
    // The header never shows: all nine polls of this author are spent.
    pages_->SetAuthor("501", {"没有头部", "", -1, {}, ""});
    // Shown after four polls or so: found only because the budget is each author's own.
    pages_->SetAuthor("502", {"慢,作者", "1.2万粉丝", 800, {"标题甲", "标题乙"}, "3天前"});
    // Below 编辑框7: no Haokan searches, and not exported.
    pages_->SetAuthor("503", {"小作者", "856粉丝", 0, {"标题丙"}, "昨天"});
    // These counts end up in row 2 in the order of the author's titles: 2 in column 6 and 1 in
    // column 7. With only two titles, column 8 stays empty.
    pages_->SetHaokanCount("标题甲", 2);
    pages_->SetHaokanCount("标题乙", 1);
    // 502 is found under both keywords, so it takes rows 2 and 3, and both must be filled with its
    // details.
    pages_->SetSearchPage("王者荣耀", UserLink("501") + UserLink("502"));
    pages_->SetSearchPage("吃鸡", UserLink("502") + UserLink("503"));
    Form().SetText("编辑框_采集关键词", "王者荣耀\r\n吃鸡");
    Form().SetChecked("选择框_读取信息", true);
    Form().SetChecked("选择框_自动导出", true);
    Form().SetChecked("选择框_好看视频", true);
    // The UI services are shared by the suite, so earlier exports may already be in this list; the
    // check below expects exactly one more.
    const std::size_t openedBefore = ui_->Opened().size();

    ASSERT_TRUE(RunToEnd(120s));

    ASSERT_EQ(Rows(), 4u);
    EXPECT_EQ(Form().Row(kAuthorList, 0),
              (std::vector<std::string>{"1", "501", "没有头部", Home("501"), "", "", "", "", ""}));
    // Two cards: counts in columns 6 and 7 only.
    const std::vector<std::string> slow = {"2",     "502", "慢,作者", Home("502"), "1.2万粉丝",
                                           "3天前", "2",   "1",       ""};
    EXPECT_EQ(Form().Row(kAuthorList, 1), slow);
    EXPECT_EQ(Form().Row(kAuthorList, 2)[4], "1.2万粉丝");
    EXPECT_EQ(
        Form().Row(kAuthorList, 3),
        (std::vector<std::string>{"4", "503", "小作者", Home("503"), "856粉丝", "", "", "", ""}));
    // 标题丙 belongs to the author with 856 followers, which is not above the 1000 in 编辑框7, so its
    // title must never have been searched.
    EXPECT_FALSE(Requested("/web/search/page?query=" + util::PercentEncodeAll("标题丙")));

    const std::vector<std::filesystem::path> opened = ui_->Opened();
    ASSERT_EQ(opened.size(), openedBefore + 1);
    EXPECT_EQ(opened.back(), runFolder_->Path() / "西瓜作者信息-2024年3月5日9时7分.csv");
    const std::string csv = test_support::ReadFile(opened.back());
    const std::string third = "\r\n3,502,\"慢,作者\"," + Home("502") + ",1.2万粉丝,3天前,2,1,";
    // Row 4 is missing because of its 856 followers, while row 1, whose follower count was never
    // read, is kept. The nickname with a comma is quoted, and no line end follows the last row.
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF序号,作者id,昵称,主页地址,粉丝数量,读取视频数量,好看1,好看2,好看3"
              "\r\n1,501,没有头部," +
                  Home("501") + ",,,,," + "\r\n2,502,\"慢,作者\"," + Home("502") +
                  ",1.2万粉丝,3天前,2,1," + third);
}

// 按钮13 reads the details of the authors already listed, as the run's own details step
// does, and is ready to start again once they are read.
TEST_F(AuthorFilterTest, TheDetailsButtonReadsTheListedAuthors) {
    pages_->SetAuthor("701", {"七零一", "3.4万粉丝", 0, {}, ""});
    pages_->SetAuthor("702", {"七零二", "12粉丝", 0, {}, ""});
    pages_->SetSearchPage("王者荣耀", UserLink("701") + UserLink("702"));
    Form().SetText("编辑框_采集关键词", "王者荣耀");
    // 选择框_读取信息 is off here, so this run only lists the authors and leaves the details to the
    // button.
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(Rows(), 2u);
    EXPECT_EQ(Form().Row(kAuthorList, 0), ListedRow("1", "701"));  // no details yet
    Form().Click(kStartButton);                                    // back to "开始检测"

    Form().Click("按钮13");
    EXPECT_EQ(Form().Text("按钮13"), "停止采集");
    // The caption is awaited before Running(), because its return to the start text is what shows
    // the button can be pressed again.
    ASSERT_TRUE(Eventually([] { return Form().Text("按钮13") == "采集作者详细信息"; }, 60s));
    EXPECT_TRUE(Eventually([] { return !filter_->Running(); }, 10s));
    EXPECT_EQ(Form().Row(kAuthorList, 0)[2], "七零一");
    EXPECT_EQ(Form().Row(kAuthorList, 0)[4], "3.4万粉丝");
    EXPECT_EQ(Form().Row(kAuthorList, 1)[2], "七零二");
    EXPECT_EQ(Form().Row(kAuthorList, 1)[4], "12粉丝");
}

// With 1000 pages to read, the run is still busy when the second click comes. The click is sent
// only once both rows exist, so the test knows what has to survive it.
TEST_F(AuthorFilterTest, AStopKeepsTheRowsListedSoFar) {
    pages_->SetSearchPage("王者荣耀", UserLink("601") + UserLink("602"));
    Form().SetText("编辑框_采集关键词", "王者荣耀");
    Form().SetText("编辑框_页码", "1000");
    Form().SetChecked("选择框_读取信息", true);
    const int visitsBefore = pages_->HomePageVisits();

    Form().Click(kStartButton);
    ASSERT_TRUE(Eventually([] { return Rows() == 2; }, 30s));
    Form().Click(kStartButton);
    // The caption changes back at once, but the run may need a moment to notice the stop; hence
    // the poll on the next line.
    EXPECT_EQ(Form().Text(kStartButton), "开始检测");
    ASSERT_TRUE(Eventually([] { return !filter_->Running(); }, 10s));

    EXPECT_EQ(Form().Row(kAuthorList, 0), ListedRow("1", "601"));
    EXPECT_EQ(Form().Row(kAuthorList, 1), ListedRow("2", "602"));
    // Stopped while reading pages: the details never began.
    EXPECT_EQ(pages_->HomePageVisits(), visitsBefore);
}

TEST_F(AuthorFilterTest, TheMenuOpensOrCopiesTheSelectedAuthorsHome) {
    Form().AppendNumberedRow(kAuthorList, {"", "701", "", Home("701")});
    Form().AppendNumberedRow(kAuthorList, {"", "702", "", Home("702")});
    // A marker value: if a menu item wrote to the clipboard without a selection, it would be gone.
    ui_->SetClipboardText("before");

    Form().SetSelection(kAuthorList, -1);
    Form().Click("复制西瓜主页");
    Form().Click("打开作者西瓜主页");
    EXPECT_EQ(ui_->Clipboard(), "before");

    // Selection indexes start at 0, so 1 is the second row, author 702; -1 above means that no row
    // is selected.
    Form().SetSelection(kAuthorList, 1);
    Form().Click("复制西瓜主页");
    EXPECT_EQ(ui_->Clipboard(), Home("702"));
    Form().Click("打开作者西瓜主页");
    // The page is loaded asynchronously, so its address is polled.
    EXPECT_TRUE(Eventually([] { return session_->PageAddress() == Home("702"); }));
}

}  // namespace
}  // namespace corvane::authorfilter
