#pragma once

#include "collect/author_monitor.h"
#include "collect/current_page_video.h"
#include "collect/site_watches.h"
#include "form/app_context.h"
#include "session/browser_session.h"
#include "tasks/task_store.h"

namespace corvane::collect {

// Every way the program finds videos, over the one browser and the one task store.
class Collectors {
public:
    Collectors(form::AppContext& context, session::BrowserSession& browser, tasks::TaskStore& store,
               MonitorTimings monitorTimings = {});

    void RegisterCommands();

    SiteWatches& Watches() { return watches_; }
    AuthorMonitor& Monitor() { return monitor_; }

private:
    SiteWatches watches_;
    AuthorMonitor monitor_;
    CurrentPageVideo currentPage_;
};

}  // namespace corvane::collect
