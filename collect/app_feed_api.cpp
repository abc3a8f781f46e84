/*
 * Builds the address of a category feed, fetches it and takes the answer apart in two steps.
 * ReadFeedAnswer splits the outer JSON into one text per item, and ReadFeedItem parses such a
 * text, itself a JSON document, into the fields of a row. Failures are not thrown by the readers
 * but show as a FeedAnswerKind or as empty fields, which the caller has to check. No state is
 * shared between calls.
 */
#include "collect/app_feed_api.h"

#include <array>
#include <utility>

#include "net/com_http_request.h"
#include "util/json_object.h"

namespace corvane::collect {

namespace {

constexpr std::string_view kStreamPath = "/video/app/stream/v51/";
constexpr int kFeedTimeoutSeconds = 15;

// Configured values go into the query as they are when they have their stated forms;
// anything else is escaped, so that a hand-edited value cannot add or cut parameters.
std::string QueryValue(std::string_view value) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : value) {
        // The cast keeps bytes above 0x7F from being negative where char is signed, which would
        // spoil the index into kHex. Byte 0xE4 gives 14 and 4, so "%E4"; a space becomes "%20".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z') || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        }
    }
    return escaped;
}

}  // namespace

std::string AppFeedUrl(std::string_view host, std::string_view categoryCode,
                       const form::AppConfig::Device& device) {
    // The size must match the entries: with one removed and 25 left standing, the loop below would
    // add an empty "&=". Only configured values pass through QueryValue; the fixed ones are
    // written as they are, so "1600*900" keeps its asterisk.
    const std::array<std::pair<std::string_view, std::string>, 25> tail = {{
        {"refer", "1"},
        {"count", "10"},
        {"iid", QueryValue(device.iid)},
        {"device_id", QueryValue(device.deviceId)},
        {"ac", "wifi"},
        {"channel", "xianshiguang_pc"},
        {"aid", "1840"},
        {"app_name", "xianshijie"},
        {"version_code", "142"},
        {"version_name", "1.4.2"},
        {"device_platform", "android"},
        {"ssmix", "a"},
        {"device_type", "SM-N9700"},
        {"device_brand", "samsung"},
        {"language", "zh"},
        {"os_api", "22"},
        {"os_version", "5.1.1"},
        {"uuid", QueryValue(device.uuid)},
        {"openudid", QueryValue(device.openudid)},
        {"manifest_version_code", "142"},
        {"resolution", "1600*900"},
        {"dpi", "240"},
        {"update_version_code", "14200"},
        {"_rticket", QueryValue(device.rticket)},
        {"cdid", QueryValue(device.cdid)},
    }};
    std::string url = "http://";
    url += host;
    url += kStreamPath;
    url += "?category=";
    url += QueryValue(categoryCode);
    for (const auto& [key, value] : tail) {
        url += '&';
        url += key;
        url += '=';
        url += value;
    }
    return url;
}

FeedRead FetchFeedAnswer(const std::string& url) {
    net::ComHttpRequestArgs request;
    request.url = url;
    request.timeoutSeconds = kFeedTimeoutSeconds;
    const std::string answer = net::ComHttpRequest(request);
    // The status is filled in by the call above. An error page is not parsed even if it is JSON,
    // so it cannot pass for an answer that has lost its data array.
    if (request.statusCode != 200) {
        return {};
    }
    return ReadFeedAnswer(answer);
}

FeedRead ReadFeedAnswer(std::string_view answer) {
    FeedRead read;
    util::JsonObject document;
    if (!document.Parse(answer)) {
        return read;
    }
    // An empty array is still kWithDataArray, with no contents; only a missing one, or a `data` of
    // another type, is reported as a change.
    if (!document.IsArray("//data")) {
        read.kind = FeedAnswerKind::kWithoutDataArray;
        return read;
    }
    read.kind = FeedAnswerKind::kWithDataArray;
    const int count = document.Count("//data");
    read.contents.reserve(static_cast<std::size_t>(count));
    // Paths count from 1, so the first item is "//data[1].content" and the loop includes `count`.
    // Each element adds one entry, which keeps the size of contents equal to the number of items.
    for (int i = 1; i <= count; ++i) {
        read.contents.push_back(document.GetText("//data[" + std::to_string(i) + "].content"));
    }
    return read;
}

// Drops the kind, so a text that is not JSON and an empty feed look the same to the caller.
std::vector<std::string> FeedContentsOf(std::string_view answer) {
    return ReadFeedAnswer(answer).contents;
}

FeedItem ReadFeedItem(std::string_view content) {
    FeedItem item;
    util::JsonObject document;
    if (!document.Parse(content)) {
        return item;
    }
    item.title = document.GetScalarText("//title");
    item.mediaId = document.GetScalarText("//video_id");
    item.articleId = document.GetScalarText("//id");
    // Read as JSON, not as text: a server may write a space after the colon or escape the
    // slashes, and the cover of another version of the item may sit elsewhere.
    item.cover = document.GetScalarText("//large_image_list[1].url");
    if (item.cover.empty()) {
        item.cover = document.FindMemberText("url");
    }
    return item;
}

}  // namespace corvane::collect
