#pragma once

#include "collect/app_feed_collector.h"
#include "collect/author_monitor.h"
#include "collect/card_scraper.h"
#include "collect/current_page_video.h"
#include "collect/page_monitor.h"
#include "collect/search_page_collector.h"
#include "collect/site_watches.h"
#include "dedup/dedup_service_report.h"
#include "form/app_context.h"
#include "session/browser_session.h"
#include "tasks/task_store.h"

namespace corvane::collect {

// The waits of the page collectors; the defaults are the program's.
struct PageCollectorTimings {
    CardScraperTimings scraper;
    PageMonitorTimings monitor;
};

// Every way the program finds videos, over the one browser and the one task store.
class Collectors {
public:
    // `reporter` sends the app feed's items to the de-duplication service.
    Collectors(form::AppContext& context, session::BrowserSession& browser, tasks::TaskStore& store,
               dedup::DedupReporter& reporter, MonitorTimings monitorTimings = {},
               PageCollectorTimings pageTimings = {}, AppFeedTimings feedTimings = {});

    void RegisterCommands();

    SiteWatches& Watches() { return watches_; }
    AuthorMonitor& Monitor() { return monitor_; }
    SearchPageCollector& SearchPage() { return searchPage_; }
    PageMonitor& KeywordMonitor() { return keywordMonitor_; }
    PageMonitor& CategoryMonitor() { return categoryMonitor_; }
    AppFeedCollector& AppFeed() { return appFeed_; }

private:
    SiteWatches watches_;
    AuthorMonitor monitor_;
    CurrentPageVideo currentPage_;
    CardScraper cardScraper_;
    SearchPageCollector searchPage_;
    PageMonitor keywordMonitor_;
    PageMonitor categoryMonitor_;
    AppFeedCollector appFeed_;
};

}  // namespace corvane::collect
