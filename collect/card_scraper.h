#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "collect/page_cards.h"
#include "collect/video_page_reader.h"
#include "form/app_context.h"
#include "form/site_change_notice.h"
#include "session/browser_session.h"
#include "tasks/task_store.h"

namespace corvane::collect {

// Said once per run when a page the browser shows holds no video card: the page's
// address takes the place of "{}".
inline constexpr std::string_view kNoCardsNotice = "网站可能已改版：{} 已打开，但没有找到视频卡片";

// Pauses of reading a page's cards. The defaults are the program's; tests shorten them.
struct CardScraperTimings {
    // After logging a card's title, so that the site does not see a burst of page loads.
    std::chrono::milliseconds searchTitlePause{1000};
    std::chrono::milliseconds keywordTitlePause{2000};
    VideoPageTimings videoPage;
};

// Turns every new video card of the page the browser shows into a download task with its
// author record. Shared by the search button and the two page monitors, which may run
// side by side: it keeps no state between calls.
class CardScraper {
public:
    CardScraper(form::AppContext& context, session::BrowserSession& browser,
                tasks::TaskStore& store, CardScraperTimings timings = {});

    // Reads the page's cards and admits each one not seen before, showing "添加任务i/N"
    // where `mode` shows its progress. Returns the number of cards on the page. A page
    // that is there but holds no card is told to `notice` (kNoCardsNotice). `pageTurn`, the
    // caller's turn at the page, is let go once the cards are read: each card's video page
    // then waits for a turn of its own, and others may use the page in between.
    int ScrapeCurrentPage(PageMode mode, form::SiteChangeNotice& notice,
                          session::PageTurns::Turn pageTurn = {});

private:
    void AdmitCard(const PageCard& card, PageMode mode);

    form::AppContext& context_;
    session::BrowserSession& browser_;
    tasks::TaskStore& store_;
    CardScraperTimings timings_;
    VideoPageReader reader_;
};

}  // namespace corvane::collect
