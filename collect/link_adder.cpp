/*
 * Turns pasted text into download tasks and monitored authors, with one result per classified
 * line. AddLines works through the lines in order on the calling thread, and AddLinesInBackground
 * runs the same on a worker. A video the task store doesn't know is looked up in the browser
 * first, then through the article API when that gave no title, and is then offered to the store.
 * An author id goes into the text of the author list. The constructor that takes a browser
 * supplies both look-ups; the other gets them from its caller.
 */
#include "collect/link_adder.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "collect/author_list.h"
#include "collect/current_page_video.h"
#include "collect/pasted_links.h"
#include "form/control_names.h"
#include "form/pumped_delay.h"
#include "net/play_address.h"
#include "tasks/video_page_media.h"
#include "util/json_document_reader.h"

namespace corvane::collect {

namespace {

constexpr form::ControlName kAuthorList = "编辑框_网址list";
// How long a video page may take to show in the browser, and to show its title there.
constexpr int kAddressLooks = 20;
constexpr std::chrono::milliseconds kAddressPause{500};
constexpr int kTitleLooks = 10;
constexpr std::chrono::milliseconds kTitlePause{1000};

// Every failure, from a missing browser to a title that never shows, gives an empty LinkVideo.
// AddVideo takes the empty title as the sign to ask the next source.
LinkVideo VideoInBrowser(form::AppContext& context, session::BrowserSession& browser,
                         std::mutex& visits, std::string_view videoId) {
    if (!browser.HasLiveBrowser() || context.Config().hosts.siteHost.empty()) {
        return {};
    }
    // One page at a time: two additions would lead each other's browser away.
    const std::lock_guard visit(visits);
    // Held until the function returns, so that others who wait for a turn can't lead the page away
    // between the navigation and the reading of the title.
    const session::PageTurns::Turn turn = browser.TakePage();
    const std::string& siteHost = context.Config().hosts.siteHost;
    const std::string target = "https://" + siteHost + "/" + std::string(videoId);
    if (!browser.Navigate(target)) {
        return {};
    }
    // The HTML may be read only once the address matches: until then the browser may still show
    // the previous page, whose title would end up on this video. 20 pauses of 500 ms make about 10
    // seconds before giving up.
    for (int look = 0; !tasks::IsAddressOfPage(browser.PageAddress(), target); ++look) {
        if (look >= kAddressLooks) {
            context.AppendLog("打开视频页超时：" + target);
            return {};
        }
        form::PumpedDelay(kAddressPause);
    }
    // The address can change before the title is in the page, so the HTML is read afresh up to 10
    // times, a second apart. Running out of looks is not logged, unlike the address timeout.
    for (int look = 0; look < kTitleLooks; ++look) {
        const tasks::DownloadTask page = VideoOfPage(browser.PageHtml(), siteHost, target);
        if (!page.title.empty()) {
            return {page.title, page.mediaId, page.cover};
        }
        form::PumpedDelay(kTitlePause);
    }
    return {};
}

// An empty API host switches this source off, and the video then goes without a looked-up title.
LinkVideo VideoFromApi(const form::AppConfig& config, std::string_view videoId) {
    if (config.hosts.articleApiHost.empty()) {
        return {};
    }
    return VideoOfArticleAnswer(
        net::ArticleInformation(videoId, {config.hosts.articleApiHost, config.secrets.ttreqToken}));
}

}  // namespace

std::string AddedLinkText(const AddedLink& link) {
    using Outcome = AddedLink::Outcome;
    switch (link.outcome) {
        case Outcome::kQueued:
            return "已加入下载：" + link.title;
        case Outcome::kAlreadyQueued:
            return "已在下载任务中：" + link.line;
        case Outcome::kDeclined:
            return "未添加（见日志）：" + link.line;
        case Outcome::kAuthorAdded:
            return "已加入监控作者列表：" + link.id;
        case Outcome::kAuthorListed:
            return "作者已在监控列表中：" + link.id;
        case Outcome::kRepeated:
            return "重复：" + link.line;
        // Leaves the switch for the last return, which also gives a text for a value outside the
        // enumerators.
        case Outcome::kUnrecognised:
            break;
    }
    return "无法识别：" + link.line;
}

LinkVideo VideoOfArticleAnswer(std::string_view answer) {
    util::JsonDocumentReader reader;
    // An empty answer or one that isn't JSON counts as nothing found. The cover stays empty even
    // on success.
    if (answer.empty() || !reader.Parse(answer)) {
        return {};
    }
    return {reader.GetString("data.title"), reader.GetString("data.video_id"), {}};
}

LinkAdder::LinkAdder(form::AppContext& context, session::BrowserSession& browser,
                     tasks::TaskStore& store)
    : LinkAdder(context, store, {}) {
    // The look-up keeps references to the context and the browser, so both must outlive this
    // object. The shared pointer keeps the lambda copyable while every copy locks the same mutex.
    auto visits = std::make_shared<std::mutex>();
    sources_.browser = [&context, &browser, visits](std::string_view videoId) {
        return VideoInBrowser(context, browser, *visits, videoId);
    };
    sources_.articleApi = [&context](std::string_view videoId) {
        return VideoFromApi(context.Config(), videoId);
    };
}

LinkAdder::LinkAdder(form::AppContext& context, tasks::TaskStore& store, LinkVideoSources sources)
    : context_(context), store_(store), sources_(std::move(sources)) {}

// The workers use this object, so destruction asks them to stop and waits up to 30 seconds for
// them to end.
LinkAdder::~LinkAdder() {
    workers_.StopAll();
    if (const std::size_t left =
            workers_.StopAndWait(std::chrono::steady_clock::now() + std::chrono::seconds(30));
        left > 0) {
        std::fprintf(stderr, "corvane: %zu link additions were still running\n", left);
    }
}

void LinkAdder::RegisterCommands() {
    context_.Form().SetCommand(form::controls::kAddLinksButton, [this] {
        std::function<void()> open;
        {
            // The opener is copied under the lock and called after it is released, so a dialog
            // that stays open doesn't block SetDialogOpener, and a replacement can't destroy the
            // function while it runs.
            const std::lock_guard lock(openerMutex_);
            open = openDialog_;
        }
        if (open) {
            open();
        }
    });
}

void LinkAdder::SetDialogOpener(std::function<void()> open) {
    const std::lock_guard lock(openerMutex_);
    openDialog_ = std::move(open);
}

std::vector<AddedLink> LinkAdder::AddLines(std::string_view text) {
    std::vector<AddedLink> added;
    for (PastedLink& link : ClassifyPastedLines(text, context_.Config().hosts.siteDomain)) {
        switch (link.kind) {
            case LinkKind::kVideo:
                added.push_back(AddVideo(std::move(link.line), link.id));
                break;
            case LinkKind::kAuthor:
                added.push_back(AddAuthor(std::move(link.line), link.id));
                break;
            case LinkKind::kRepeated:
                added.push_back({std::move(link.line), AddedLink::Outcome::kRepeated, link.id, {}});
                break;
            case LinkKind::kUnrecognised:
                added.push_back({std::move(link.line), AddedLink::Outcome::kUnrecognised, {}, {}});
                break;
        }
    }
    return added;
}

// `done` runs on the worker, not on the caller's thread. When false is returned no worker was
// started, and `done` is not called.
bool LinkAdder::AddLinesInBackground(std::string text,
                                     std::function<void(std::vector<AddedLink>)> done) {
    const form::WorkerStart start =
        workers_.Start([this, text = std::move(text), done = std::move(done)](std::uint32_t) {
            std::vector<AddedLink> added = AddLines(text);
            if (done) {
                done(std::move(added));
            }
        });
    if (!start.Started()) {
        context_.AppendLog(form::WorkerStartFailureText(start.failure));
    }
    return start.Started();
}

AddedLink LinkAdder::AddVideo(std::string line, const std::string& videoId) {
    // Starts as already queued, so the early return and the kKnown case below need not set an
    // outcome.
    AddedLink added{std::move(line), AddedLink::Outcome::kAlreadyQueued, videoId, {}};
    // Known videos are not looked up at all: the look-up leads the browser away.
    if (store_.IsKnownVideo(videoId)) {
        return added;
    }
    LinkVideo video;
    if (sources_.browser) {
        video = sources_.browser(videoId);
    }
    // The API's result replaces the whole video, not just its title: a media id or cover that came
    // without a title is dropped.
    if (video.title.empty() && sources_.articleApi) {
        video = sources_.articleApi(videoId);
    }
    tasks::DownloadTask task;
    task.articleId = videoId;
    // A video that no source could name is still queued: with id "7123" and no look-up result,
    // both title and media id become "7123".
    task.title = video.title.empty() ? videoId : video.title;
    // The media id is only shown; the download finds the media by the video id.
    task.mediaId = video.mediaId.empty() ? videoId : video.mediaId;
    task.cover = video.cover;
    // The store checks again here, because another collector may have added the video during the
    // look-up, which can take many seconds.
    switch (store_.AdmitUnlessKnown(task)) {
        case tasks::TaskStore::Admission::kQueued:
            added.outcome = AddedLink::Outcome::kQueued;
            added.title = task.title;
            context_.AppendLog("添加下载任务：" + task.title);
            break;
        case tasks::TaskStore::Admission::kKnown:
            break;
        case tasks::TaskStore::Admission::kDeclined:
            added.outcome = AddedLink::Outcome::kDeclined;
            break;
    }
    return added;
}

AddedLink LinkAdder::AddAuthor(std::string line, const std::string& authorId) {
    AddedLink added{std::move(line), AddedLink::Outcome::kAuthorListed, authorId, {}};
    form::FormModel& form = context_.Form();
    const std::string& domain = context_.Config().hosts.siteDomain;
    // The person may type into the list meanwhile: the id goes in only over the text read.
    for (;;) {
        const std::string list = form.Text(kAuthorList);
        for (const std::string& entry : AuthorEntries(list)) {
            const std::string key = AuthorIdOf(entry, domain);
            // An entry without a recognisable id is compared as it stands, so the list may mix
            // addresses and bare ids and the same author is still found.
            if ((key.empty() ? entry : key) == authorId) {
                return added;
            }
        }
        std::string grown = list;
        // Closes an unfinished last line first, or two ids would run together: "111" plus author
        // "222" becomes "111\r\n222\r\n". An empty list gets no blank line in front.
        if (!grown.empty() && !grown.ends_with("\r\n")) {
            grown += "\r\n";
        }
        grown += authorId + "\r\n";
        // Failure means the text has changed since it was read. The next round reads it again and
        // repeats the search, so an author typed in meanwhile is reported as listed, not added
        // twice.
        if (form.CompareAndSetText(kAuthorList, list, std::move(grown))) {
            added.outcome = AddedLink::Outcome::kAuthorAdded;
            return added;
        }
    }
}

}  // namespace corvane::collect
