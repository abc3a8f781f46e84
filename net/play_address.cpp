#include "net/play_address.h"

#include "net/com_http_request.h"
#include "util/base64.h"
#include "util/regex_object.h"
#include "util/script_json_object.h"

namespace corvane::net {

namespace {

constexpr std::string_view kArticlePath = "/video/app/article/information/v23/";
constexpr std::string_view kQueryTail =
    "&aggr_type=2&context=1&hot_push=0&flags=64&from_category=pgc&article_page=1"
    "&play_param=codec_type%3A1%2Ccdn_type%3A1%2Cenable_dash%3A1&aid=32";
constexpr std::string_view kAppUserAgent =
    "User-Agent: Dalvik/2.1.0 (Linux; U; Android 5.1.1; oppo R17 Pro Build/LMY47I) "
    "VideoArticle/8.4.0 ttnet okhttp/3.10.0.2";

std::string FindArticleId(std::string_view text) {
    util::RegexObject pattern;
    if (!pattern.Create("6[0-9]{18}", text)) {
        return {};
    }
    return pattern.MatchText(1);
}

// The highest rendition's encoded address, or empty when the answer carries none.
std::string BestEncodedAddress(const std::string& body) {
    util::ScriptJsonObject answer;
    answer.Parse(body);
    const std::string playInfo = answer.GetText("data['video_play_info']");
    if (playInfo.empty()) {
        return {};
    }
    util::ScriptJsonObject info;
    info.Parse(playInfo);
    for (int rendition = 4; rendition >= 1; --rendition) {
        std::string encoded =
            info.GetText("['video_list']['video_" + std::to_string(rendition) + "']['main_url']");
        if (!encoded.empty()) {
            return encoded;
        }
    }
    return {};
}

}  // namespace

std::string ArticleInformationUrl(std::string_view host, std::string_view articleId) {
    std::string url = "http://";
    url += host;
    url += kArticlePath;
    url += "?group_id=";
    url += articleId;
    url += "&item_id=";
    url += articleId;
    url += kQueryTail;
    return url;
}

bool ResolvePlayAddress(std::string& idThenAddress, const ArticleApi& api) {
    const std::string articleId = FindArticleId(idThenAddress);
    if (articleId.empty() || api.host.empty()) {
        return false;
    }
    ComHttpRequestArgs request;
    request.url = ArticleInformationUrl(api.host, articleId);
    request.method = 0;
    request.extraHeaders =
        std::string(kAppUserAgent) + "\r\nCookie: ttreq=" + api.ttreqToken + "; ";
    const std::string body = ComHttpRequest(request);
    if (body.empty()) {
        return false;
    }
    const std::string encoded = BestEncodedAddress(body);
    if (encoded.empty()) {
        return false;
    }
    std::string address = util::DecodeBase64Text(encoded);
    // The decoded bytes are a C string: a zero byte (filler of an unpadded text) ends it.
    if (const std::size_t end = address.find('\0'); end != std::string::npos) {
        address.resize(end);
    }
    if (address.empty()) {
        return false;
    }
    idThenAddress = std::move(address);
    return true;
}

}  // namespace corvane::net
