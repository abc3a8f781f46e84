#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "form/app_context.h"
#include "tasks/task_store.h"

// The site's two author video lists, as the author's page receives them.
namespace corvane::collect {

// One video of a list answer. Missing fields, and fields that are neither text nor a
// number, read as empty.
struct ListedVideo {
    std::string authorName;  // media_name
    std::string title;
    std::string articleId;  // the site's article number (group_id, else gid)
    std::string mediaId;    // the media id
    std::string cover;
    std::int64_t publishTime = 0;  // publish_time, seconds since 1970; 0 when not listed
};

// The author's video list ("data.videoList"). A body that is not JSON, or without the
// array, lists nothing.
std::vector<ListedVideo> AuthorVideoListParser(std::string_view body);

// The author's small videos ("data.data", the media id under "video"); titles lose every
// "?".
std::vector<ListedVideo> HotsoonListParser(std::string_view body);

using VideoListParser = std::vector<ListedVideo> (*)(std::string_view body);

// Every listed video through admission, with its author record of four keys
// ("title", "视频id", "封面", "videoid"); the author's folder under xigua_user exists
// before the first record. Returns how many of them were new (not known before).
int AdmitListedVideos(form::AppContext& context, tasks::TaskStore& store,
                      const std::vector<ListedVideo>& videos);

}  // namespace corvane::collect
