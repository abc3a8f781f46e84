#pragma once

#include <string>

#include "form/app_context.h"
#include "tasks/media_source.h"
#include "tasks/video_page_media.h"

namespace corvane::tasks {

// What looking for a video's media gave.
struct MediaLookup {
    MediaSource source;
    // When nothing was found: each way tried and what it found, for the row's reason
    // ("接口：无播放地址；视频页：无可用地址；播放器：未请求媒体").
    std::string findings;
    // True when nothing was found although the site was reached and answered: its answers
    // or pages no longer hold what is read here, rather than a host out of reach or a
    // browser not started.
    bool siteChanged = false;
};

// The media of a video: the streams the article-information API gives for its id; when it
// gives none (no host or TtreqToken configured, an error, no usable renditions), what
// `fromPage` finds through the video's page (nothing when it is empty). Which way found it,
// or why none did, is logged. On a worker whose stop is requested it ends with
// util::WorkerStopped.
MediaLookup ResolveMedia(form::AppContext& context, const std::string& articleId,
                         const VideoPageMedia& fromPage);

}  // namespace corvane::tasks
