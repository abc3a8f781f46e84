/*
 * Builds the search address for a title, fetches that page and counts the look-alikes in the
 * answer. An empty host ends the check before any request is made.
 */
#include "dedup/tencent_download_check.h"

#include "net/http_request.h"
#include "util/text.h"

namespace corvane::dedup {

std::string TencentSearchUrl(std::string_view host, std::string_view title) {
    std::string url = "https://";
    url += host;
    url += "/x/search/?q=";
    // Encoded because a '&' or '#' in the title would otherwise end the q value early.
    url += util::PercentEncodeAll(title);
    url += "&stag=0&smartbox_ab=";
    return url;
}

std::optional<int> TencentLookAlikes(form::AppContext& context, std::string_view title) {
    const std::string& host = context.Config().hosts.tencentHost;
    if (host.empty()) {
        context.AppendLog("未配置腾讯视频地址，跳过腾讯视频雷同检测");
        return std::nullopt;
    }
    net::HttpRequestArgs request;
    request.url = TencentSearchUrl(host, title);
    return util::LookAlikeCount(net::HttpRequest(request), title);
}

}  // namespace corvane::dedup
