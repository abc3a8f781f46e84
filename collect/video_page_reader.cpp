#include "collect/video_page_reader.h"

#include "form/pumped_delay.h"
#include "tasks/video_page_media.h"
#include "util/text.h"

namespace corvane::collect {

VideoPageReader::VideoPageReader(form::AppContext& context, session::BrowserSession& session,
                                 VideoPageTimings timings)
    : context_(context), session_(session), timings_(timings) {}

std::string VideoPageReader::ReadMediaIdFromPage(std::string_view path) {
    session_.CountVideoPageRestartingWhenDue();

    const std::string target =
        "https://" + context_.Config().hosts.siteHost + "/" + std::string(path);
    const session::PageTurns::Turn turn = session_.TakePage();
    session_.Navigate(target);
    int addressRetries = 0;
    int reads = 0;
    for (;;) {
        // The site adds a query or fragment to some visits; the page is still the video's.
        if (!tasks::IsAddressOfPage(session_.PageAddress(), target)) {
            // A browser lost meanwhile shows no page at all: each card would otherwise wait
            // out the whole bound while the page's other users wait for their turn.
            if (!session_.HasLiveBrowser()) {
                return {};
            }
            // Bounded: a page that never arrives (a redirect, a dead browser) must not
            // hold the collector forever.
            if (++addressRetries > timings_.addressRetryLimit) {
                context_.AppendLog("打开视频页超时：" + target);
                return {};
            }
            form::PumpedDelay(timings_.addressRetry);
            continue;
        }
        std::string mediaId = util::TextBetween(session_.PageHtml(), "video_id\":\"", "\"");
        form::PumpedDelay(timings_.readPause);
        ++reads;
        if (!mediaId.empty()) {
            return mediaId;
        }
        if (reads >= timings_.videoIdReads) {
            return {};
        }
    }
}

}  // namespace corvane::collect
