/*
 * Builds the collectors over one context, browser and task store, and connects their commands to
 * the form.
 */
#include "collect/collectors.h"

namespace corvane::collect {

// Members are constructed in the order the class declares them, whatever the order here. watches_
// must stay declared before monitor_, and cardScraper_ before the search collector and both page
// monitors, since each of these is handed the earlier object.
Collectors::Collectors(form::AppContext& context, session::BrowserSession& browser,
                       tasks::TaskStore& store, dedup::DedupReporter& reporter,
                       MonitorTimings monitorTimings, PageCollectorTimings pageTimings,
                       AppFeedTimings feedTimings)
    : watches_(context, store),
      monitor_(context, browser, watches_, monitorTimings),
      currentPage_(context, browser, store),
      cardScraper_(context, browser, store, pageTimings.scraper),
      searchPage_(context, browser, cardScraper_),
      keywordMonitor_(context, browser, cardScraper_, kKeywordMonitor, pageTimings.monitor),
      categoryMonitor_(context, browser, cardScraper_, kCategoryMonitor, pageTimings.monitor),
      appFeed_(context, reporter, feedTimings) {}

void Collectors::RegisterCommands() {
    watches_.RegisterCommands();
    monitor_.RegisterCommands();
    currentPage_.RegisterCommands();
    searchPage_.RegisterCommands();
    keywordMonitor_.RegisterCommands();
    categoryMonitor_.RegisterCommands();
    appFeed_.RegisterCommands();
}

}  // namespace corvane::collect
