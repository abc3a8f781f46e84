#include "collect/collectors.h"

namespace corvane::collect {

Collectors::Collectors(form::AppContext& context, session::BrowserSession& browser,
                       tasks::TaskStore& store, MonitorTimings monitorTimings)
    : watches_(context, store),
      monitor_(context, browser, watches_, monitorTimings),
      currentPage_(context, browser, store) {}

void Collectors::RegisterCommands() {
    watches_.RegisterCommands();
    monitor_.RegisterCommands();
    currentPage_.RegisterCommands();
}

}  // namespace corvane::collect
