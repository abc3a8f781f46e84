/*
 * Queues the video of the page shown in the browser. A click checks for a browser, then a worker
 * reads the HTML and the address, VideoOfPage cuts the fields out by the marks around them, and
 * the task store receives the result.
 */
#include "collect/current_page_video.h"

#include "form/control_names.h"
#include "form/worker.h"
#include "session/browser_required.h"
#include "util/text.h"
#include "util/video_id.h"

namespace corvane::collect {

std::string LargeCoverAddress(std::string_view cover) {
    // In "center:300:200.jpg" the size is "300:200", which becomes "1680:940". The check for an
    // empty size also keeps ReplaceAll from getting an empty search text.
    const std::string size = util::TextBetween(cover, "center:", ".jpg");
    if (size.empty()) {
        return std::string(cover);
    }
    return util::ReplaceAll(cover, size, "1680:940");
}

tasks::DownloadTask VideoOfPage(std::string_view html, std::string_view siteHost,
                                std::string_view pageAddress) {
    tasks::DownloadTask video;
    video.mediaId = util::TextBetween(html, "video_id\":\"", "\"");
    video.title = util::TextBetween(html, "<h1 class=\"hasSource\">", "</h1>");
    // Takes the first entry of the thumbnailUrl array; when the mark is missing, the empty text
    // passes through LargeCoverAddress unchanged.
    video.cover = LargeCoverAddress(util::TextBetween(html, "thumbnailUrl\":[\"", "\""));
    video.articleId = util::TextBetween(html, std::string(siteHost) + "/embed?group_id=", "\"");
    // Newer video pages carry no embed address; their own address names the video.
    if (video.articleId.empty()) {
        video.articleId = util::FindVideoId(pageAddress);
    }
    return video;
}

CurrentPageVideo::CurrentPageVideo(form::AppContext& context, session::BrowserSession& browser,
                                   tasks::TaskStore& store)
    : context_(context), browser_(browser), store_(store) {}

void CurrentPageVideo::RegisterCommands() {
    // The command and the worker it starts both hold this object, so it must outlive them.
    context_.Form().SetCommand(form::controls::kDownloadThisVideoButton, [this] {
        if (!session::BrowserAvailableOrSaySo(context_, browser_)) {
            return;
        }
        const form::WorkerStart start =
            form::StartWorker([this](std::uint32_t) { QueueCurrentPageVideo(); });
        if (!start.Started()) {
            context_.AppendLog(form::WorkerStartFailureText(start.failure));
        }
    });
}

void CurrentPageVideo::QueueCurrentPageVideo() {
    const std::string html = browser_.PageHtml();
    store_.AddTask(VideoOfPage(html, context_.Config().hosts.siteHost, browser_.PageAddress()));
}

}  // namespace corvane::collect
