#include "collect/video_list_parsers.h"

#include <charconv>

#include "form/folders.h"
#include "tasks/task_files.h"
#include "util/json_object.h"
#include "util/text.h"

namespace corvane::collect {

namespace {

// Where one list keeps its items and their fields; an item's path is the prefix, its
// number (from 1) and the field's suffix.
struct ListPaths {
    std::string_view array;
    std::string_view itemPrefix;
    std::string_view mediaIdSuffix;
};

constexpr ListPaths kAuthorVideoList{"//data.videoList", "//data.videoList[", "].video_id"};
constexpr ListPaths kHotsoonList{"//data.data", "//data.data[", "].video.video_id"};

// A time that is no whole positive number of seconds is as good as none.
std::int64_t PublishTimeOf(std::string_view text) {
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return error == std::errc() && end == text.data() + text.size() && seconds > 0 ? seconds : 0;
}

std::vector<ListedVideo> ReadList(std::string_view body, const ListPaths& paths) {
    util::JsonObject json;
    std::vector<ListedVideo> videos;
    // An object where the list belongs would otherwise count its members as items.
    if (!json.Parse(body) || !json.IsArray(paths.array)) {
        return videos;
    }
    const int count = json.Count(paths.array);
    videos.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const std::string item = std::string(paths.itemPrefix) + std::to_string(i);
        ListedVideo video;
        video.authorName = json.GetScalarText(item + "].media_name");
        video.title = json.GetScalarText(item + "].title");
        video.articleId = json.GetScalarText(item + "].group_id");
        // Some answers name the article "gid" only.
        if (video.articleId.empty()) {
            video.articleId = json.GetScalarText(item + "].gid");
        }
        video.mediaId = json.GetScalarText(item + std::string(paths.mediaIdSuffix));
        video.cover = json.GetScalarText(item + "].large_image_list.[1].url");
        video.publishTime = PublishTimeOf(json.GetScalarText(item + "].publish_time"));
        videos.push_back(std::move(video));
    }
    return videos;
}

}  // namespace

std::vector<ListedVideo> AuthorVideoListParser(std::string_view body) {
    return ReadList(body, kAuthorVideoList);
}

std::vector<ListedVideo> HotsoonListParser(std::string_view body) {
    auto videos = ReadList(body, kHotsoonList);
    for (auto& video : videos) {
        video.title = util::ReplaceAll(video.title, "?", "");
    }
    return videos;
}

int AdmitListedVideos(form::AppContext& context, tasks::TaskStore& store,
                      const std::vector<ListedVideo>& videos) {
    int admitted = 0;
    const std::string* madeFolderOf = nullptr;
    for (const auto& video : videos) {
        // One answer lists one author: the folder is made once, not checked per video.
        if (madeFolderOf == nullptr || *madeFolderOf != video.authorName) {
            form::EnsureFolderPath(tasks::AuthorFolderPath(context.RunFolder(), video.authorName));
            madeFolderOf = &video.authorName;
        }
        tasks::DownloadTask task;
        task.title = video.title;
        task.mediaId = video.mediaId;
        task.cover = video.cover;
        task.articleId = video.articleId;
        const tasks::AuthorRecordFields record = {
            {"title", video.title},
            {"视频id", video.articleId},
            {"封面", video.cover},
            {"videoid", video.mediaId},
        };
        if (store.AdmitVideo(video.authorName, task, record, video.title, "")) {
            ++admitted;
        }
    }
    return admitted;
}

}  // namespace corvane::collect
