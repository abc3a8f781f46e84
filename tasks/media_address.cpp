/*
 * Tries the ways to a video's media in turn and returns at the first that finds it; the findings
 * and the site-changed flag gathered on the way are handed back only when none does.
 */
#include "tasks/media_address.h"

#include "net/play_address.h"

namespace corvane::tasks {

namespace {

constexpr std::string_view kApiWay = "接口：";

net::PlayLookup AskApi(form::AppContext& context, const std::string& articleId) {
    const form::AppConfig& config = context.Config();
    // A missing setting ends the lookup before any request; the false keeps it from counting as a
    // changed site.
    if (config.hosts.articleApiHost.empty()) {
        context.AppendLog("未配置文章信息接口，无法解析播放地址");
        return {{}, "未配置", false};
    }
    if (config.secrets.ttreqToken.empty()) {
        context.AppendLog("未配置文章信息接口的 TtreqToken，无法解析播放地址");
        return {{}, "未配置", false};
    }
    return net::ResolvePlayStreams(articleId,
                                   {config.hosts.articleApiHost, config.secrets.ttreqToken});
}

}  // namespace

MediaLookup ResolveMedia(form::AppContext& context, const std::string& articleId,
                         const VideoPageMedia& fromPage) {
    net::PlayLookup api = AskApi(context, articleId);
    if (api.streams.Found()) {
        return {{std::move(api.streams), {}}, {}, false};
    }
    MediaLookup lookup;
    lookup.findings = std::string(kApiWay) + api.finding;
    lookup.siteChanged = api.answeredWithout;
    if (!fromPage) {
        return lookup;
    }
    PageMedia page = fromPage(articleId);
    switch (page.way) {
        case PageMedia::Way::kPageState:
            context.AppendLog("播放地址改由视频页读得：" + articleId);
            return {std::move(page.source), {}, false};
        case PageMedia::Way::kPlayerRequest:
            context.AppendLog("播放地址改由播放器请求读得：" + articleId);
            return {std::move(page.source), {}, false};
        case PageMedia::Way::kNone:
            break;
    }
    // With no API host configured, the text becomes "接口：未配置；" followed by the page's own findings.
    lookup.findings += "；" + page.findings;
    // One way is enough: an API that answered without media keeps the flag true even when the page
    // was not reached.
    lookup.siteChanged = lookup.siteChanged || page.pageReached;
    return lookup;
}

}  // namespace corvane::tasks
