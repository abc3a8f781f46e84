#pragma once

#include "collect/author_monitor.h"
#include "collect/card_scraper.h"
#include "collect/current_page_video.h"
#include "collect/page_monitor.h"
#include "collect/search_page_collector.h"
#include "collect/site_watches.h"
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
    Collectors(form::AppContext& context, session::BrowserSession& browser, tasks::TaskStore& store,
               MonitorTimings monitorTimings = {}, PageCollectorTimings pageTimings = {});

    void RegisterCommands();

    SiteWatches& Watches() { return watches_; }
    AuthorMonitor& Monitor() { return monitor_; }
    SearchPageCollector& SearchPage() { return searchPage_; }
    PageMonitor& KeywordMonitor() { return keywordMonitor_; }
    PageMonitor& CategoryMonitor() { return categoryMonitor_; }

private:
    SiteWatches watches_;
    AuthorMonitor monitor_;
    CurrentPageVideo currentPage_;
    CardScraper cardScraper_;
    SearchPageCollector searchPage_;
    PageMonitor keywordMonitor_;
    PageMonitor categoryMonitor_;
};

}  // namespace corvane::collect
