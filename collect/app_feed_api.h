#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "form/app_config.h"

namespace corvane::collect {

// The category stream of the app's feed: "http://" + host + "/video/app/stream/v51/",
// "?category=" + code, then the device parameters in the order the app sends them, with
// the configured identity values of [device] in their places.
std::string AppFeedUrl(std::string_view host, std::string_view categoryCode,
                       const form::AppConfig::Device& device);

// Said once per run when the feed answers JSON without its `data` array.
inline constexpr std::string_view kFeedWithoutDataNotice =
    "网站可能已改版：类目接口的回答没有 data 数组";

// What became of one request of the feed.
enum class FeedAnswerKind {
    kNone,              // no answer to read: the request failed, not 200, or not JSON
    kWithoutDataArray,  // JSON, but without the `data` array the items are in
    kWithDataArray,
};

struct FeedRead {
    FeedAnswerKind kind = FeedAnswerKind::kNone;
    std::vector<std::string> contents;  // the texts of "//data[i].content", in order
};

// GETs `url` and reads the answer as ReadFeedAnswer does; a failed request or a status
// other than 200 gives kNone. On a worker whose stop is requested the transfer ends and
// WorkerStopped is thrown.
FeedRead FetchFeedAnswer(const std::string& url);

// Reads an answer already received.
FeedRead ReadFeedAnswer(std::string_view answer);

// Only the contents of ReadFeedAnswer.
std::vector<std::string> FeedContentsOf(std::string_view answer);

// What one feed item gives a row of 超级列表框2.
struct FeedItem {
    std::string title;
    std::string mediaId;    // `video_id`: the media id, shown as 地址
    std::string articleId;  // `id`: the article number the download resolves
    // `large_image_list[0].url`, else the first `url` member anywhere in the item
    std::string cover;
};

// Reads an item's JSON text. Fields that are missing, or are not a string or number, are
// empty; so are all of them for a text that is not JSON.
FeedItem ReadFeedItem(std::string_view content);

}  // namespace corvane::collect
