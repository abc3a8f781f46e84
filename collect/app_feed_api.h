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

// GETs `url` and returns the texts of "//data[i].content" in order; empty when the
// request failed, the status is not 200, or the answer is not JSON with a `data` array.
// On a worker whose stop is requested the transfer ends and WorkerStopped is thrown.
std::vector<std::string> FetchFeedContents(const std::string& url);

// The same for an answer already received.
std::vector<std::string> FeedContentsOf(std::string_view answer);

// What one feed item gives a row of 超级列表框2.
struct FeedItem {
    std::string title;
    std::string videoId;    // `video_id`: the media id, shown as 地址
    std::string articleId;  // `id`: the article number the download resolves
    // `large_image_list[0].url`, else the first `url` member anywhere in the item
    std::string cover;
};

// Reads an item's JSON text. Fields that are missing, or are not a string or number, are
// empty; so are all of them for a text that is not JSON.
FeedItem ReadFeedItem(std::string_view content);

}  // namespace corvane::collect
