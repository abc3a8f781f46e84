/*
 * Renders small HTML pages that carry a media address in one of several layouts, and serves them
 * by video id. A test stores a spec with SetPage; the route from AddRoutes counts the visit,
 * copies the spec and lets PageHtml turn it into text. PageHtml depends on nothing but its
 * argument, so it also works without a server. The specs and the visit counts share one mutex,
 * because requests run on the server's threads while the test changes or reads them.
 */
#include "tests/support/video_page_site.h"

#include "util/base64.h"

namespace corvane::test_support {

namespace {

std::string Page(const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><h1>video</h1>" + body +
           "</body></html>";
}

// The page's state assigned as the site's scripts did, with members left undefined.
std::string HydratedScript(const std::string& packerData) {
    // packerData is pasted in as JavaScript source, not JSON: keys may be unquoted and values may
    // be undefined. It must be a complete object literal, since the braces closed here belong to
    // the three levels around it.
    return "<script>window._SSR_HYDRATED_DATA = {anyVideo: {gidInformation: {gid: undefined, "
           "packerData: " +
           packerData + "}}};</script>";
}

// Wraps a video_list literal in the two levels that both Base64 list forms share. The caller
// closes whatever it opened around the result.
std::string NormalList(const std::string& videoList) {
    return "{dash: undefined, normal: {video_list: " + videoList + "}}";
}

// Reversed in the page, so the address stands nowhere in the page's text.
std::string Reversed(std::string text) {
    return {text.rbegin(), text.rend()};
}

}  // namespace

std::string VideoPageSite::PageHtml(const VideoPageSpec& spec) {
    switch (spec.form) {
        case VideoPageForm::kHydratedGlobal:
            return Page(HydratedScript("{video: {title: undefined, videoResource: " +
                                       NormalList("{video_1: {main_url: \"" +
                                                  util::EncodeBase64(spec.video) +
                                                  "\"}, video_2: undefined}") +
                                       "}}"));
        case VideoPageForm::kScriptElement:
            // The state as text the page's own script reads later; the lower renditions
            // lead nowhere, so only the highest one can give the right file.
            return Page(
                "<script id=\"SSR_HYDRATED_DATA\" type=\"application/json\">"
                "window._SSR_HYDRATED_DATA={\"anyVideo\":{\"gidInformation\":{\"packerData\":"
                "{\"video\":{\"title\":undefined,\"videoResource\":{\"normal\":{\"video_list\":{"
                "\"video_1\":{\"main_url\":\"" +
                spec.video + "-360\",\"vheight\":360},\"video_2\":{\"main_url\":\"" + spec.video +
                "-480\",\"vheight\":480,\"backup_url_1\":undefined},\"video_5\":{\"main_url\":\"" +
                spec.video + "\",\"vheight\":1080,\"definition\":\"1080p\"}}}}}}}}}</script>");
        // videoResource stands beside episode instead of inside a video member, and the list
        // starts at video_2, so a reader that insists on either packerData.video or video_1 finds
        // nothing.
        case VideoPageForm::kSeries:
            return Page(
                HydratedScript("{episode: {title: undefined}, videoResource: " +
                               NormalList("{video_2: {main_url: \"" +
                                          util::EncodeBase64(spec.video) + "\", vheight: 720}}") +
                               "}"));
        // video_list is present but empty, so the address has to come from dynamic_video. The 240
        // stream has "-240" appended to its address; the 720 one and the single sound stream carry
        // the spec's addresses, all in Base64.
        case VideoPageForm::kSeparateStreams:
            return Page(
                HydratedScript("{video: {videoResource: {normal: {video_list: {}, dynamic_video: {"
                               "dynamic_video_list: [{main_url: \"" +
                               util::EncodeBase64(spec.video + "-240") +
                               "\", vheight: 240}, {main_url: \"" + util::EncodeBase64(spec.video) +
                               "\", vheight: 720}], dynamic_audio_list: [{main_url: \"" +
                               util::EncodeBase64(spec.audio) + "\", bitrate: 128000}]}}}}}"));
        // The state is there but lists no streams. The script turns the reversed text round again
        // when it runs: "abc" is stored as 'cba' and becomes "abc" in src. The address sits in a
        // single-quoted string, so it must not contain a quote or a backslash.
        case VideoPageForm::kPlayerOnly:
            return Page(
                "<video id=\"player\" muted playsinline preload=\"auto\"></video><script>"
                "window._SSR_HYDRATED_DATA = {anyVideo: {gidInformation: {packerData: {video: "
                "{videoResource: {normal: {video_list: {}}}}}}}};"
                "document.getElementById('player').src = " +
                std::string("'") + Reversed(spec.video) +
                "'.split('').reverse().join('');</script>");
        case VideoPageForm::kNothing:
            break;
    }
    return Page("<div class=\"redesigned\"></div>");
}

void VideoPageSite::AddRoutes(httplib::Server& routes) {
    // Matches a 7 and exactly 18 more digits, 19 in all; the captured group is the id without the
    // slash.
    routes.Get(R"(/(7\d{18}))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   const std::string id = request.matches[1];
                   // kNothing is named explicitly because a default VideoPageSpec would be
                   // kHydratedGlobal. An id without a page thus gets the unreadable page, and its
                   // visit still counts.
                   VideoPageSpec spec{VideoPageForm::kNothing, {}, {}};
                   {
                       // The spec is copied under the lock and rendered after its release, so a
                       // SetPage at the same moment cannot change it halfway.
                       std::lock_guard lock(mutex_);
                       ++visits_[id];
                       if (const auto page = pages_.find(id); page != pages_.end()) {
                           spec = page->second;
                       }
                   }
                   response.set_content(PageHtml(spec), "text/html; charset=utf-8");
               });
}

void VideoPageSite::SetPage(const std::string& id, VideoPageSpec spec) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier page for the same id; the visit count carries on.
    pages_[id] = std::move(spec);
}

int VideoPageSite::Visits(const std::string& id) const {
    std::lock_guard lock(mutex_);
    // A lookup with find adds no entry for an unknown id, which operator[] would do and a const
    // method cannot.
    const auto visits = visits_.find(id);
    return visits == visits_.end() ? 0 : visits->second;
}

}  // namespace corvane::test_support
