/*
 * Turns a text that names a video into stream addresses by asking the article-information API once
 * and handing the play information in its answer to ReadPlayStreams. ResolvePlayStreams checks the
 * id and the host itself before it calls ArticleInformation, which makes the same two checks for
 * its direct callers. An empty body in ResolvePlayStreams therefore means that the request brought
 * nothing back. No state is kept between calls.
 */
#include "net/play_address.h"

#include "net/com_http_request.h"
#include "util/json_document_reader.h"
#include "util/video_id.h"

namespace corvane::net {

namespace {

constexpr std::string_view kArticlePath = "/video/app/article/information/v23/";
constexpr std::string_view kQueryTail =
    "&aggr_type=2&context=1&hot_push=0&flags=64&from_category=pgc&article_page=1"
    "&play_param=codec_type%3A1%2Ccdn_type%3A1%2Cenable_dash%3A1&aid=32";
constexpr std::string_view kAppUserAgent =
    "User-Agent: Dalvik/2.1.0 (Linux; U; Android 5.1.1; oppo R17 Pro Build/LMY47I) "
    "VideoArticle/8.4.0 ttnet okhttp/3.10.0.2";
constexpr std::string_view kPlayInfo = "data.video_play_info";

// Builds a lookup with no streams. Callers pass true for answeredWithout once a body has arrived,
// and leave it false for a bad id, a missing host or no answer.
PlayLookup Without(std::string finding, bool answeredWithout = false) {
    return {{}, std::move(finding), answeredWithout};
}

}  // namespace

std::string ArticleInformationUrl(std::string_view host, std::string_view articleId) {
    std::string url = "http://";
    url += host;
    url += kArticlePath;
    url += "?group_id=";
    url += articleId;
    // The same id goes out as both group_id and item_id. kQueryTail starts with '&', so it must
    // follow a parameter.
    url += "&item_id=";
    url += articleId;
    url += kQueryTail;
    return url;
}

std::string ArticleInformation(std::string_view idText, const ArticleApi& api) {
    const std::string articleId = util::FindVideoId(idText);
    if (articleId.empty() || api.host.empty()) {
        return {};
    }
    ComHttpRequestArgs request;
    request.url = ArticleInformationUrl(api.host, articleId);
    request.method = 0;
    request.extraHeaders =
        std::string(kAppUserAgent) + "\r\nCookie: ttreq=" + api.ttreqToken + "; ";
    return ComHttpRequest(request);
}

PlayLookup ResolvePlayStreams(std::string_view idText, const ArticleApi& api) {
    if (util::FindVideoId(idText).empty()) {
        return Without("视频id无效");
    }
    if (api.host.empty()) {
        return Without("未配置");
    }
    const std::string body = ArticleInformation(idText, api);
    if (body.empty()) {
        return Without("无回答");
    }
    util::JsonDocumentReader answer;
    if (!answer.Parse(body)) {
        return Without("回答不是 JSON", true);
    }
    // The app's API sends the play information as JSON text inside its answer; a newer
    // answer may hold it as an object, which reads the same.
    util::JsonDocumentReader playInfo;
    const std::string inner = answer.GetString(kPlayInfo);
    const bool parsed =
        inner.empty() ? playInfo.Parse(answer.GetJsonText(kPlayInfo)) : playInfo.Parse(inner);
    if (!parsed) {
        return Without("无播放信息", true);
    }
    // With an empty path the lists are looked up at the root of playInfo.
    PlayStreams streams = ReadPlayStreams(playInfo, "");
    if (!streams.Found()) {
        return Without("无播放地址", true);
    }
    return {std::move(streams), {}, false};
}

}  // namespace corvane::net
