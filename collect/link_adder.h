#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "form/app_context.h"
#include "form/worker_group.h"
#include "session/browser_session.h"
#include "tasks/task_store.h"

namespace corvane::collect {

// What became of one pasted line.
struct AddedLink {
    enum class Outcome {
        kQueued,         // a new download task; `title` is the row's title
        kAlreadyQueued,  // in the list, with a task file or a done marker already
        kDeclined,       // admission declined it (the log says why)
        kAuthorAdded,    // the author id went into 编辑框_网址list
        kAuthorListed,   // the author was in 编辑框_网址list already
        kRepeated,       // an earlier line named the same video or author
        kUnrecognised,   // no video or author of the site
    };

    std::string line;
    Outcome outcome = Outcome::kUnrecognised;
    std::string id;
    std::string title;

    bool operator==(const AddedLink&) const = default;
};

// The line of the result list that tells what became of `link`.
std::string AddedLinkText(const AddedLink& link);

// What is known of a video before it is queued; empty fields where a source knows nothing.
struct LinkVideo {
    std::string title;
    std::string mediaId;
    std::string cover;
};

// Where a video's title is read, given its id, in this order; either may be empty.
struct LinkVideoSources {
    std::function<LinkVideo(std::string_view videoId)> browser;
    std::function<LinkVideo(std::string_view videoId)> articleApi;
};

// The video of the article-information API's answer: its "data.title" and "data.video_id";
// empty when it holds neither.
LinkVideo VideoOfArticleAnswer(std::string_view answer);

// "添加链接…": queues the videos of pasted lines as 下载此视频 queues the browser's one, and
// adds the authors to 编辑框_网址list. A video's title comes from its page in the browser
// when one runs, else from the article-information API, else it is the id itself.
class LinkAdder {
public:
    // The sources read the video's page in `browser` and ask the configured API.
    LinkAdder(form::AppContext& context, session::BrowserSession& browser, tasks::TaskStore& store);
    LinkAdder(form::AppContext& context, tasks::TaskStore& store, LinkVideoSources sources);
    // Stops the additions still running and waits (bounded) until they are gone.
    ~LinkAdder();
    LinkAdder(const LinkAdder&) = delete;
    LinkAdder& operator=(const LinkAdder&) = delete;

    // Adds every line of `text` on the calling thread (titles are read on it, so not on the
    // window's) and returns what became of each non-blank line, in order.
    std::vector<AddedLink> AddLines(std::string_view text);

    // AddLines on a worker; `done` hears its result there. False, with the reason in the
    // log, when no thread could be made for it.
    bool AddLinesInBackground(std::string text, std::function<void(std::vector<AddedLink>)> done);
    bool Busy() const { return workers_.AnyRunning(); }

    // 添加链接… runs what the window sets here, its dialog; without a window the button has
    // nowhere to take lines from and does nothing.
    void RegisterCommands();
    void SetDialogOpener(std::function<void()> open);

private:
    AddedLink AddVideo(std::string line, const std::string& videoId);
    AddedLink AddAuthor(std::string line, const std::string& authorId);

    form::AppContext& context_;
    tasks::TaskStore& store_;
    LinkVideoSources sources_;
    std::mutex openerMutex_;
    std::function<void()> openDialog_;
    form::WorkerGroup workers_;
};

}  // namespace corvane::collect
