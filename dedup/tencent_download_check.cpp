#include "dedup/tencent_download_check.h"

#include "net/http_request.h"
#include "util/text.h"

namespace corvane::dedup {

namespace {
constexpr std::size_t kTitleColumn = 1;
constexpr std::size_t kStatusColumn = 5;
constexpr std::size_t kTencentColumn = 8;
}  // namespace

std::string TencentSearchUrl(std::string_view host, std::string_view title) {
    std::string url = "https://";
    url += host;
    url += "/x/search/?q=";
    url += util::PercentEncodeAll(title);
    url += "&stag=0&smartbox_ab=";
    return url;
}

bool TencentDownloadCheck(form::AppContext& context, form::ControlName list, std::size_t row) {
    const std::string& host = context.Config().hosts.tencentHost;
    if (host.empty()) {
        context.AppendLog("未配置腾讯视频地址，跳过腾讯视频雷同检测");
        return false;
    }
    form::FormModel& form = context.Form();
    const std::string title = form.Cell(list, row, kTitleColumn);
    net::HttpRequestArgs request;
    request.url = TencentSearchUrl(host, title);
    const int count = util::LookAlikeCount(net::HttpRequest(request), title);
    form.SetCell(list, row, kTencentColumn, std::to_string(count));
    if (count > 0) {
        form.SetCell(list, row, kStatusColumn, "雷同");
        return true;
    }
    return false;
}

}  // namespace corvane::dedup
