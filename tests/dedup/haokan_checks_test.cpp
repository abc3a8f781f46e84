#include "dedup/haokan_checks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/recording_ui_services.h"
#include "tests/support/session_test_support.h"
#include "util/text.h"

namespace corvane::dedup {
namespace {

using namespace std::chrono_literals;
using session::testing::Eventually;
using session::testing::SecureTestSite;

constexpr const char* kAuthorList = "超级列表框_筛选";

TEST(HaokanSearchUrlTest, EveryByteOfTheTitleIsPercentEncoded) {
    EXPECT_EQ(HaokanSearchUrl("h.example:8443", "ab"),
              "https://h.example:8443/videoui/page/search?query=%61%62");
    EXPECT_EQ(HaokanWebSearchUrl("h.example", "好 1"),
              "https://h.example/web/search/page?query=%E5%A5%BD%20%31");
}

// The search pages of the fixture: how often each title shows on them.
const std::map<std::string, std::string>& SearchBodies() {
    static const std::map<std::string, std::string> bodies = {
        {"只出现一次", "<p>只出现一次</p><p>别的视频</p>"},
        {"出现两次", "<p>出现两次</p><p>又一个出现两次</p>"},
        {"ABC", "<p>abc, in lower case</p>"},
        {"从不出现", "<p>没有结果</p>"},
        // Shown by the page's script a moment after it loaded.
        {"稍后出现",
         "<p id=\"r\"></p><script>setTimeout(() => { r.textContent = '稍后' + '出现'; }, "
         "300);</script>"},
    };
    return bodies;
}

void AddHaokanPages(SecureTestSite& site) {
    site.Routes().Get(
        "/videoui/page/search", [](const httplib::Request& request, httplib::Response& response) {
            const std::string title = request.get_param_value("query");
            if (title == "被转走") {
                response.set_redirect("/elsewhere");
                return;
            }
            const auto it = SearchBodies().find(title);
            const std::string body = it == SearchBodies().end() ? "" : it->second;
            response.set_content("<!DOCTYPE html><html><body>" + body + "</body></html>",
                                 "text/html; charset=utf-8");
        });
    site.Html("/elsewhere", "<!DOCTYPE html><html><body>被转走</body></html>");
    // The web search: the counts come from #rooot only; "视频" marks the loaded page.
    site.Routes().Get(
        "/web/search/page", [](const httplib::Request& request, httplib::Response& response) {
            const std::string title = request.get_param_value("query");
            std::string results;
            const int shown = title == "标题一" ? 2 : title == "标题二" ? 1 : 3;
            for (int i = 0; i < shown; ++i) {
                results += "<div>" + title + "</div>";
            }
            response.set_content("<!DOCTYPE html><html><body><h1>视频 " + title +
                                     "</h1><div id=\"rooot\">" + results + "</div></body></html>",
                                 "text/html; charset=utf-8");
        });
}

HaokanCheckTimings ShortTimings() {
    HaokanCheckTimings timings;  // the attempt limits stay the program's
    timings.addressRetry = 10ms;
    timings.titlePoll = 10ms;
    timings.settle = 10ms;
    timings.countPause = 10ms;
    return timings;
}

// One headless browser for the suite, started the way a user starts it.
class HaokanChecksTest : public session::testing::BrowserSessionSuite {
protected:
    static void SetUpTestSuite() {
        SetUpSiteAndContext(AddHaokanPages, "corvane-haokan");
        SetUpSession();
        context_->Form().SetChecked("选择框_无界面", true);
        context_->Form().Click("按钮3");
        started_ = Eventually([] {
            return !session_->Starting() && session_->CurrentSession() != 0 &&
                   session_->WaitLoaded("", 1s);
        });
    }
    void SetUp() override {
        ASSERT_TRUE(siteStarted_);
        ASSERT_TRUE(started_) << context_->Form().Text("标签_浏览器提示");
    }

    static inline bool started_ = false;
};

TEST_F(HaokanChecksTest, AdmitsOnlyATitleShownExactlyOnce) {
    HaokanChecks checks(*context_, *session_, ShortTimings());
    struct Case {
        const char* title;
        bool admitted;
    };
    const Case cases[] = {
        {"只出现一次", true}, {"出现两次", false}, {"ABC", true},  // letter case does not matter
        {"稍后出现", true},                                        // polled until the page shows it
        {"从不出现", false},                                       // gives up after the polls
        {"被转走", false},                                         // the search page never arrives
        {"", false},                                               // nothing to find: gives up too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checks.HaokanAdmissionCheck(c.title, "昵称"), c.admitted) << c.title;
    }
    // The browser is left on the search page of the last title that got there.
    EXPECT_EQ(session_->PageAddress(), HaokanSearchUrl(site_->Host(), ""));
}

TEST_F(HaokanChecksTest, WithoutAHaokanHostTheCheckIsSkippedAndSaysSo) {
    form::AppConfig config = site_->Config();
    config.hosts.haokanHost.clear();
    form::RecordingUiServices ui;
    form::AppContext unconfigured(runFolder_->Path(), config, ui);
    unconfigured.Form().SetChecked("选择框_输出日志", true);
    ASSERT_TRUE(session_->Navigate(site_->Url("/elsewhere")));
    ASSERT_TRUE(session_->WaitLoaded("被转走", 15s));

    HaokanChecks checks(unconfigured, *session_, ShortTimings());
    EXPECT_TRUE(checks.HaokanAdmissionCheck("出现两次", ""));
    EXPECT_EQ(unconfigured.Form().Text("编辑框_日志"),
              "未配置好看视频地址，跳过好看视频雷同检测\r\n");
    EXPECT_EQ(session_->PageAddress(), site_->Url("/elsewhere"));  // not moved
}

TEST_F(HaokanChecksTest, TitleCountsComeOnePerTitleUpToThree) {
    HaokanChecks checks(*context_, *session_, ShortTimings());
    form::FormModel& form = context_->Form();
    struct Case {
        std::string titles;
        std::vector<std::string> columns;  // 6, 7, 8
    };
    const Case cases[] = {
        {"标题一\r\n标题二", {"2", "1", ""}},
        {"标题一\r\n标题二\r\n标题三\r\n标题四", {"2", "1", "3"}},
        {"标题二\r\n", {"1", "", ""}},
        {"", {"", "", ""}},
    };
    for (const Case& c : cases) {
        const std::size_t row = form.AppendRow(kAuthorList, {"1", "id", "昵称"});
        checks.HaokanTitleCounts(c.titles, [&](std::size_t place, int count) {
            form.SetCell(kAuthorList, row, 6 + place, std::to_string(count));
        });
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(form.Cell(kAuthorList, row, 6 + i), c.columns[i])
                << c.titles << " column " << 6 + i;
        }
    }
    // The fourth title was never searched.
    for (const auto& request : site_->Requests()) {
        EXPECT_EQ(request.target.find(util::PercentEncodeAll("标题四")), std::string::npos);
    }
}

}  // namespace
}  // namespace corvane::dedup
