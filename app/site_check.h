#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/site_check_table.h"
#include "collect/page_monitor.h"
#include "form/app_context.h"
#include "session/browser_session.h"
#include "tasks/video_page_media.h"

// Each way the program reads the site, tried once against the configured hosts, so that a
// user can show which of them a change of the site broke.
namespace corvane::app {

// The bounds of the check's waits. The defaults are the program's own where a rule has
// one; tests shorten them.
struct SiteCheckTimings {
    // From opening the author's page to its first video-list answer.
    std::chrono::milliseconds listAnswerBound{15000};
    // The search page is waited for as the keyword monitor waits for it.
    collect::PageMonitorTimings searchPage;
    tasks::VideoPageTimings videoPage;
};

// The author to try: `given` (an id, or a home address on the site) when not empty, else
// the first entry of the author list in `context`'s form. Empty when neither names one.
std::string AuthorIdToCheck(form::AppContext& context, std::string_view given);

// Tries the rules in this order, each once, on the session's current page (the browser must
// be started; rules that need it say so when it is not), and returns one row for each:
//   作者页作品列表  the author's video page, its first video-list answer read on the way to
//                   the page (nothing admitted) — found: at least one video;
//   搜索页视频卡片  the address of 编辑框_关键词页面, its keyword cards — at least one card;
//   视频页播放数据  the page of the first video id of the two above, read as downloads read
//                   it — a media address;
//   文章信息接口    the article API for the same id — a media address;
//   类目接口        the app's feed for the first category of the table — at least one item.
// A rule whose host is not configured, or that has no video id to try, says so.
std::vector<SiteCheckRow> CheckSite(form::AppContext& context, session::BrowserSession& session,
                                    std::string_view authorId,
                                    const SiteCheckTimings& timings = {});

}  // namespace corvane::app
