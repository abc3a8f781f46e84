#pragma once

#include "collect/card_scraper.h"
#include "form/app_context.h"
#include "form/site_change_notice.h"
#include "form/worker.h"
#include "session/browser_session.h"

namespace corvane::collect {

// 按钮_下载搜索页: queues every video of the search page the browser shows, once.
class SearchPageCollector {
public:
    SearchPageCollector(form::AppContext& context, const session::BrowserSession& browser,
                        CardScraper& scraper);

    void RegisterCommands();
    void OnButton();

    bool Running() const { return slot_.Running(); }

private:
    form::AppContext& context_;
    const session::BrowserSession& browser_;
    CardScraper& scraper_;
    form::SiteChangeNotice notice_;  // a page without cards, once per start
    form::WorkerSlot slot_;
};

}  // namespace corvane::collect
