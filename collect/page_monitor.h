#pragma once

#include <chrono>
#include <string_view>

#include "collect/card_scraper.h"
#include "collect/page_cards.h"
#include "form/app_context.h"
#include "form/control_name.h"
#include "form/site_change_notice.h"
#include "form/worker.h"
#include "session/browser_session.h"

namespace corvane::collect {

// The waits around loading a watched page. The defaults are the program's; tests
// shorten them.
struct PageMonitorTimings {
    std::chrono::milliseconds afterNavigate{2000};
    // Then, while the page is still loading, at most this much longer: a page that loads
    // sooner is read at once instead of after the whole time.
    std::chrono::milliseconds notLoadedYet{3000};
    std::chrono::milliseconds afterScroll{2000};
};

// What tells the keyword monitor and the channel monitor apart.
struct PageMonitorSetup {
    form::ControlName button;
    std::string_view startText;
    form::ControlName addressBox;
    form::ControlName depthBox;  // scrolls before each read
    form::ControlName pauseBox;  // seconds between reads
    PageMode mode;
    // A channel shows every video it has; a read without cards means it has none left to
    // show, and the monitor ends. A search page may fill again: its monitor goes on.
    bool endsWithoutCards;
    // A channel page is reloaded before the pause, so the next read starts from its top.
    bool refreshesBetweenReads;
};

inline constexpr PageMonitorSetup kKeywordMonitor = {"按钮_监控关键词",
                                                     "开始监控关键词",
                                                     "编辑框_关键词页面",
                                                     "编辑框_关键词监控深度",
                                                     "编辑框_关键词刷新间隔秒",
                                                     PageMode::kKeyword,
                                                     false,
                                                     false};
inline constexpr PageMonitorSetup kCategoryMonitor = {"按钮_监控类目",
                                                      "开始监控类目",
                                                      "编辑框_分类url",
                                                      "编辑框_监控深度",
                                                      "编辑框_监控间隔时间",
                                                      PageMode::kCategory,
                                                      true,
                                                      true};

// A Start/Stop button that opens one page address, scrolls it to load more cards, reads
// its cards and does it again after a pause, until stopped. Every setting is read from
// its control when it is used, so a change takes effect at the next read.
class PageMonitor {
public:
    PageMonitor(form::AppContext& context, session::BrowserSession& browser, CardScraper& scraper,
                const PageMonitorSetup& setup, PageMonitorTimings timings = {});

    void RegisterCommands();
    void OnButton();
    // Why a click on the start button would read nothing; empty when it has a page to read.
    std::string StartProblem() const;

    bool Running() const { return slot_.Running(); }

private:
    void Run();
    // Opens the address and scrolls; then reads. Returns the number of cards read.
    int ReadOnce();
    long long Setting(form::ControlName box) const;

    form::AppContext& context_;
    session::BrowserSession& browser_;
    CardScraper& scraper_;
    PageMonitorSetup setup_;
    PageMonitorTimings timings_;
    form::SiteChangeNotice notice_;  // a page without cards, once per start
    form::WorkerSlot slot_;
};

}  // namespace corvane::collect
