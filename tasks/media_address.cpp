#include "tasks/media_address.h"

#include "net/play_address.h"

namespace corvane::tasks {

namespace {

std::string ApiAddress(form::AppContext& context, const std::string& videoId) {
    const form::AppConfig& config = context.Config();
    if (config.hosts.articleApiHost.empty()) {
        context.AppendLog("未配置文章信息接口，无法解析播放地址");
        return {};
    }
    if (config.secrets.ttreqToken.empty()) {
        context.AppendLog("未配置文章信息接口的 TtreqToken，无法解析播放地址");
        return {};
    }
    std::string address = videoId;
    if (!net::ResolvePlayAddress(address,
                                 {config.hosts.articleApiHost, config.secrets.ttreqToken})) {
        return {};
    }
    return address;
}

}  // namespace

std::string ResolveMediaAddress(form::AppContext& context, const std::string& videoId,
                                const PagePlayAddress& fromPage) {
    std::string address = ApiAddress(context, videoId);
    if (!address.empty() || !fromPage) {
        return address;
    }
    address = fromPage(videoId);
    if (!address.empty()) {
        context.AppendLog("播放地址改由视频页读得：" + videoId);
    }
    return address;
}

}  // namespace corvane::tasks
