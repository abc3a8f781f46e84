#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "browser/kit_types.h"
#include "collect/api_response_handler.h"
#include "collect/video_list_parsers.h"
#include "collect/visit_tally.h"
#include "form/app_context.h"
#include "tasks/task_store.h"

namespace corvane::collect {

// The address pattern (as the kit's interception reads it) of the author video-list
// answers of the site at `siteHost`. Whoever reads those answers, the monitor or a check of
// the site, watches the same addresses.
std::string AuthorListPatternOn(std::string_view siteHost);

// The two site answers the program reads on their way to the author's page: the author's
// video list, watched on the monitor's page while the monitor runs, and the author's
// small videos, watched on every page from 按钮8 on. Every listed video goes to admission.
class SiteWatches {
public:
    SiteWatches(form::AppContext& context, tasks::TaskStore& store,
                PausedResponseCalls calls = PausedResponseCalls::Kit());

    std::string AuthorListPattern() const;
    std::string SmallVideoPattern() const;

    // Pauses the video-list answers and reads them on page `session`. False when there is
    // no such page (no browser): the answers then reach the page unread.
    bool WatchAuthorList(browser::SessionId session);
    // Stops pausing the video-list answers and takes the page's handler away again.
    void UnwatchAuthorList();
    // The page the video-list answers are read on; 0 while nothing is watched.
    browser::SessionId WatchedAuthorListPage();

    // Pauses the small-video answers on every page; never undone. False without a browser.
    bool WatchSmallVideos();

    // Video-list answers the watch has seen so far; each is counted before its page gets
    // it, so one that reached the page is counted.
    std::uint64_t AuthorListAnswers() const { return authorListAnswers_.load(); }
    // What the video-list answers of the author being visited brought: the monitor begins
    // and takes it around each visit.
    VisitTally& AuthorListTally() { return tally_; }

    // 按钮8.
    void RegisterCommands();

private:
    ApiResponseHandler HandlerFor(VideoListParser parser);
    // Reads one answer of the author video list: its videos through admission, what they
    // brought into the tally.
    void ReadAuthorList(const PausedResponse& response, std::string_view body);

    form::AppContext& context_;
    tasks::TaskStore& store_;
    PausedResponseCalls calls_;
    std::mutex mutex_;
    browser::SessionId watchedPage_ = 0;  // the page the video-list handler is on
    std::atomic<std::uint64_t> authorListAnswers_{0};
    VisitTally tally_;
};

}  // namespace corvane::collect
