#pragma once

#include <map>
#include <mutex>
#include <string>

#include <httplib.h>

// A stand-in for the site's video pages of both generations, one page per video id: the
// state as the site assigned it when the program was written, and the forms seen since —
// the state as a script element's JSON text, renditions beyond video_4 with plain
// addresses, series pages, picture and sound apart, a player that only its own request
// gives away — and a page that holds nothing any way can read.
namespace corvane::test_support {

enum class VideoPageForm {
    kHydratedGlobal,   // window._SSR_HYDRATED_DATA = {…}, video_1 with a Base64 main_url
    kScriptElement,    // <script id="SSR_HYDRATED_DATA">, video_1, video_2 and video_5 with
                       // plain addresses and heights, undefined members left in the text
    kSeries,           // a series episode: packerData.videoResource, one step higher
    kSeparateStreams,  // only dynamic_video: picture streams and sound streams
    kPlayerOnly,       // no state; a muted player whose address its script computes
    kNothing,          // no state and no player: a page redesigned beyond reading
};

struct VideoPageSpec {
    VideoPageForm form = VideoPageForm::kHydratedGlobal;
    std::string video;  // the media address the page leads to (the picture, when apart)
    std::string audio;  // the sound's address, for kSeparateStreams
};

class VideoPageSite {
public:
    // Adds "/<id>" for ids beginning with 7 (the older ids stay free for other stand-ins);
    // the site must outlive the server.
    void AddRoutes(httplib::Server& routes);

    void SetPage(const std::string& id, VideoPageSpec spec);

    // The page for one spec; kPlayerOnly pages compute their address from `spec.video`.
    static std::string PageHtml(const VideoPageSpec& spec);

    int Visits(const std::string& id) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, VideoPageSpec> pages_;
    std::map<std::string, int> visits_;
};

}  // namespace corvane::test_support
