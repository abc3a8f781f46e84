#pragma once

#include <string>
#include <string_view>

#include "form/app_context.h"
#include "session/browser_session.h"
#include "tasks/task_store.h"

namespace corvane::collect {

// The video of a video page's HTML: its media id (as the task's url), title, cover in
// 1680:940 and group id, from the page's embed address on `siteHost`, or, when the page
// has none, the video id in the page's address `pageAddress` ("/7…", "/video/7…", a
// series episode's "?id=7…"). Fields whose marks are missing are empty; the nickname
// always is.
tasks::DownloadTask VideoOfPage(std::string_view html, std::string_view siteHost,
                                std::string_view pageAddress);

// The cover address with the size between "center:" and ".jpg" replaced by "1680:940",
// everywhere that size text occurs; unchanged when there is no such size.
std::string LargeCoverAddress(std::string_view cover);

// 按钮5: queues the video whose page the browser shows. The page is read on a worker, so
// the window never waits for the browser or for the admission's own checks.
class CurrentPageVideo {
public:
    CurrentPageVideo(form::AppContext& context, session::BrowserSession& browser,
                     tasks::TaskStore& store);

    void RegisterCommands();
    // Reads the page and hands its video to admission, on the calling thread.
    void QueueCurrentPageVideo();

private:
    form::AppContext& context_;
    session::BrowserSession& browser_;
    tasks::TaskStore& store_;
};

}  // namespace corvane::collect
