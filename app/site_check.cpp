#include "app/site_check.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "browser/intercept_calls.h"
#include "collect/api_response_handler.h"
#include "collect/app_feed_api.h"
#include "collect/author_list.h"
#include "collect/category_table.h"
#include "collect/page_cards.h"
#include "collect/site_watches.h"
#include "collect/video_list_parsers.h"
#include "form/control_name.h"
#include "form/pumped_delay.h"
#include "net/com_http_request.h"
#include "net/play_address.h"
#include "util/json_object.h"
#include "util/stop_state.h"
#include "util/video_id.h"

namespace corvane::app {

namespace {

constexpr form::ControlName kAuthorList = "编辑框_网址list";
constexpr form::ControlName kKeywordPage = "编辑框_关键词页面";
constexpr const char* kResponseStage = "Response";
constexpr std::chrono::milliseconds kAnswerPoll{100};
// As the feed collector asks: a feed that has not answered by then counts as not answering.
constexpr int kFeedTimeoutSeconds = 15;

constexpr std::string_view kNoBrowser = "浏览器未启动";
constexpr std::string_view kNoVideoId = "没有可查的视频id";

SiteCheckRow NotTried(std::string_view rule, std::string_view why) {
    return {std::string(rule), {}, false, 0, std::string(why)};
}

std::string NotConfigured(std::string_view key) {
    return "未配置 " + std::string(key);
}

// An address as the table shows it: its first `shownParameters` query parameters, then "&…"
// for the rest, which only repeat what every request of that kind sends (the app feed's
// are the device's identity, which a report need not carry).
std::string ShownAddress(std::string_view address, int shownParameters) {
    std::size_t end = address.find('?');
    for (int i = 0; i < shownParameters && end != std::string_view::npos; ++i) {
        end = address.find('&', end + 1);
    }
    if (end == std::string_view::npos) {
        return std::string(address);
    }
    return std::string(address.substr(0, end)) + "&…";
}

bool BrowserRunning(session::BrowserSession& session) {
    return session.Browser() != 0 && session.CurrentSession() != 0;
}

// How many addresses a download would fetch, and the words for streams that come apart.
int StreamCount(const net::PlayStreams& streams) {
    return streams.audio.empty() ? 1 : 2;
}
std::string ApartNote(const net::PlayStreams& streams) {
    return streams.audio.empty() ? std::string() : std::string("，音视频分离");
}

// The first answer of the author video-list API on one page, read on its way to the page
// and kept here only. While it lives the answers are paused and read; on every way out the
// page's handler and the pattern go again, so the browser is left as it was found.
class FirstListAnswer {
public:
    FirstListAnswer(browser::SessionId page, std::string pattern)
        : page_(page), pattern_(std::move(pattern)), state_(std::make_shared<State>()) {
        browser::form_add_intercept_resource(pattern_, kResponseStage);
        // The handler may still run on a thread of the kit after this object is gone: it
        // holds the state it writes to itself.
        registered_ = browser::form_reg_intercept_request(
            page_, collect::ApiResponseHandler(
                       [state = state_](const collect::PausedResponse&, std::string_view body) {
                           std::lock_guard lock(state->mutex);
                           if (!state->body) {
                               state->body = std::string(body);
                           }
                       }));
    }
    ~FirstListAnswer() {
        // Runs while a stop unwinds a worker too: the kit's calls must not be cut short.
        const util::StopExemption exempt;
        if (registered_) {
            browser::form_reg_intercept_request(page_, {});
        }
        browser::form_del_intercept_resource(pattern_, kResponseStage);
    }
    FirstListAnswer(const FirstListAnswer&) = delete;
    FirstListAnswer& operator=(const FirstListAnswer&) = delete;

    bool Registered() const { return registered_; }
    std::optional<std::string> Body() const {
        std::lock_guard lock(state_->mutex);
        return state_->body;
    }

private:
    struct State {
        std::mutex mutex;
        std::optional<std::string> body;
    };

    browser::SessionId page_;
    std::string pattern_;
    std::shared_ptr<State> state_;
    bool registered_ = false;
};

struct AuthorListRead {
    SiteCheckRow row;
    std::vector<collect::ListedVideo> videos;
};

AuthorListRead CheckAuthorList(form::AppContext& context, session::BrowserSession& session,
                               std::string_view authorId, const SiteCheckTimings& timings) {
    constexpr std::string_view kRule = "作者页作品列表";
    const std::string& host = context.Config().hosts.siteHost;
    if (host.empty()) {
        return {NotTried(kRule, NotConfigured("SiteHost")), {}};
    }
    if (authorId.empty()) {
        return {NotTried(kRule, "未给出作者id"), {}};
    }
    if (!BrowserRunning(session)) {
        return {NotTried(kRule, kNoBrowser), {}};
    }
    AuthorListRead read;
    read.row = {std::string(kRule), collect::AuthorVideoPageAddress(host, authorId), false, 0, {}};
    const std::string pattern = collect::AuthorListPatternOn(host);
    const FirstListAnswer answer(session.CurrentSession(), pattern);
    if (!answer.Registered()) {
        read.row.wayOrMissing = "无法读取页面的请求（页面已关闭）";
        return read;
    }
    if (!session.Navigate(read.row.page)) {
        read.row.wayOrMissing = "浏览器未能打开页面";
        return read;
    }
    const auto deadline = std::chrono::steady_clock::now() + timings.listAnswerBound;
    std::optional<std::string> body = answer.Body();
    while (!body && std::chrono::steady_clock::now() < deadline) {
        form::PumpedDelay(kAnswerPoll);
        body = answer.Body();
    }
    if (!body) {
        const auto seconds =
            std::chrono::ceil<std::chrono::seconds>(timings.listAnswerBound).count();
        read.row.wayOrMissing =
            std::to_string(seconds) + "秒内页面没有收到作品列表回答（" + pattern + "）";
        return read;
    }
    read.videos = collect::AuthorVideoListParser(*body);
    read.row.count = static_cast<int>(read.videos.size());
    read.row.found = !read.videos.empty();
    read.row.wayOrMissing = read.row.found ? "作品列表回答的 data.videoList"
                                           : "作品列表回答中没有视频（data.videoList）";
    return read;
}

struct SearchPageRead {
    SiteCheckRow row;
    std::vector<collect::PageCard> cards;
};

SearchPageRead CheckSearchCards(form::AppContext& context, session::BrowserSession& session,
                                const SiteCheckTimings& timings) {
    constexpr std::string_view kRule = "搜索页视频卡片";
    if (context.Config().hosts.siteHost.empty()) {
        return {NotTried(kRule, NotConfigured("SiteHost")), {}};
    }
    const std::string address = context.Form().Text(kKeywordPage);
    if (address.empty()) {
        return {NotTried(kRule, "未设置关键词页面地址"), {}};
    }
    if (!BrowserRunning(session)) {
        return {NotTried(kRule, kNoBrowser), {}};
    }
    SearchPageRead read;
    read.row = {std::string(kRule), address, false, 0, {}};
    if (!session.Navigate(address)) {
        read.row.wayOrMissing = "浏览器未能打开页面";
        return read;
    }
    // As the keyword monitor waits: a fixed pause, then a bounded wait for a slow page.
    form::PumpedDelay(timings.searchPage.afterNavigate);
    if (!session.IsLoaded()) {
        session.WaitLoaded({}, timings.searchPage.notLoadedYet);
    }
    const bool loaded = session.IsLoaded();
    read.cards = collect::CutPageCards(session.PageHtml(), collect::PageMode::kKeyword);
    read.row.count = static_cast<int>(read.cards.size());
    read.row.found = !read.cards.empty();
    if (read.row.found) {
        read.row.wayOrMissing = "关键词页的视频卡片";
    } else {
        read.row.wayOrMissing = std::string(loaded ? "页面已载入" : "页面未载入完成") +
                                "，没有视频卡片（HorizontalFeedCard CardListItem）";
    }
    return read;
}

// The id of a video the site listed: the first of the author's list, else the first card's.
std::string FirstVideoId(const std::vector<collect::ListedVideo>& videos,
                         const std::vector<collect::PageCard>& cards) {
    for (const collect::ListedVideo& video : videos) {
        if (std::string id = util::FindVideoId(video.articleId); !id.empty()) {
            return id;
        }
    }
    for (const collect::PageCard& card : cards) {
        if (std::string id = util::FindVideoId(card.cardId); !id.empty()) {
            return id;
        }
    }
    return {};
}

SiteCheckRow CheckVideoPage(form::AppContext& context, session::BrowserSession& session,
                            const std::string& articleId, const SiteCheckTimings& timings) {
    constexpr std::string_view kRule = "视频页播放数据";
    const std::string& host = context.Config().hosts.siteHost;
    if (host.empty()) {
        return NotTried(kRule, NotConfigured("SiteHost"));
    }
    if (articleId.empty()) {
        return NotTried(kRule, kNoVideoId);
    }
    if (!BrowserRunning(session)) {
        return NotTried(kRule, kNoBrowser);
    }
    SiteCheckRow row{std::string(kRule), "https://" + host + "/" + articleId, false, 0, {}};
    tasks::VideoPageMediaReader reader(context, session, timings.videoPage);
    const tasks::PageMedia media = reader.Read(articleId);
    const net::PlayStreams& streams = media.source.streams;
    switch (media.way) {
        case tasks::PageMedia::Way::kPageState:
            row.wayOrMissing = "视频页数据" + ApartNote(streams);
            break;
        case tasks::PageMedia::Way::kPlayerRequest:
            row.wayOrMissing = "播放器请求" + ApartNote(streams);
            break;
        case tasks::PageMedia::Way::kNone:
            row.wayOrMissing = media.findings;
            return row;
    }
    row.found = true;
    row.count = StreamCount(streams);
    return row;
}

SiteCheckRow CheckArticleApi(const form::AppConfig& config, const std::string& articleId) {
    constexpr std::string_view kRule = "文章信息接口";
    if (config.hosts.articleApiHost.empty()) {
        return NotTried(kRule, NotConfigured("ArticleApiHost"));
    }
    if (config.secrets.ttreqToken.empty()) {
        return NotTried(kRule, NotConfigured("TtreqToken"));
    }
    if (articleId.empty()) {
        return NotTried(kRule, kNoVideoId);
    }
    SiteCheckRow row{
        std::string(kRule),
        ShownAddress(net::ArticleInformationUrl(config.hosts.articleApiHost, articleId), 2),
        false,
        0,
        {}};
    const net::PlayLookup lookup = net::ResolvePlayStreams(
        articleId, {config.hosts.articleApiHost, config.secrets.ttreqToken});
    if (!lookup.streams.Found()) {
        row.wayOrMissing = lookup.finding;
        return row;
    }
    row.found = true;
    row.count = StreamCount(lookup.streams);
    row.wayOrMissing = "接口的播放信息" + ApartNote(lookup.streams);
    return row;
}

// The first category of the feed's table: its display name, then its code up to the line
// end. The names are Chinese and the codes ASCII, so the code begins at the first ASCII byte.
std::pair<std::string, std::string> FirstFeedCategory() {
    const std::string_view table = collect::kCategoryTable;
    const std::string_view line = table.substr(0, table.find("\r\n"));
    std::size_t codeStart = 0;
    while (codeStart < line.size() && static_cast<unsigned char>(line[codeStart]) >= 0x80) {
        ++codeStart;
    }
    return {std::string(line.substr(0, codeStart)), std::string(line.substr(codeStart))};
}

SiteCheckRow CheckFeed(const form::AppConfig& config) {
    constexpr std::string_view kRule = "类目接口";
    if (config.hosts.feedApiHost.empty()) {
        return NotTried(kRule, NotConfigured("FeedApiHost"));
    }
    const auto [name, code] = FirstFeedCategory();
    net::ComHttpRequestArgs request;
    request.url = collect::AppFeedUrl(config.hosts.feedApiHost, code, config.device);
    SiteCheckRow row{std::string(kRule), ShownAddress(request.url, 1), false, 0, {}};
    request.timeoutSeconds = kFeedTimeoutSeconds;
    const std::string answer = net::ComHttpRequest(request);
    if (request.statusCode == 0) {
        row.wayOrMissing = "无回答（" + request.failureReason + "）";
        return row;
    }
    if (request.statusCode != 200) {
        row.wayOrMissing = "回答状态 " + std::to_string(request.statusCode);
        return row;
    }
    util::JsonObject document;
    if (!document.Parse(answer)) {
        row.wayOrMissing = "回答不是 JSON";
        return row;
    }
    if (!document.IsArray("//data")) {
        row.wayOrMissing = "回答没有 data 数组";
        return row;
    }
    row.count = static_cast<int>(collect::FeedContentsOf(answer).size());
    row.found = row.count > 0;
    row.wayOrMissing = row.found ? "类目 " + name + " 的 data 数组" : "data 数组为空";
    return row;
}

}  // namespace

std::string AuthorIdToCheck(form::AppContext& context, std::string_view given) {
    std::string entry(given);
    if (entry.empty()) {
        const std::vector<std::string> entries =
            collect::AuthorEntries(context.Form().Text(kAuthorList));
        if (entries.empty()) {
            return {};
        }
        entry = entries.front();
    }
    // As the author monitor reads an entry: a home address names its author, anything else
    // is taken as the id itself.
    std::string id = collect::AuthorIdOf(entry, context.Config().hosts.siteDomain);
    return id.empty() ? entry : id;
}

std::vector<SiteCheckRow> CheckSite(form::AppContext& context, session::BrowserSession& session,
                                    std::string_view authorId, const SiteCheckTimings& timings) {
    AuthorListRead authorList = CheckAuthorList(context, session, authorId, timings);
    SearchPageRead searchPage = CheckSearchCards(context, session, timings);
    const std::string articleId = FirstVideoId(authorList.videos, searchPage.cards);
    std::vector<SiteCheckRow> rows;
    rows.push_back(std::move(authorList.row));
    rows.push_back(std::move(searchPage.row));
    rows.push_back(CheckVideoPage(context, session, articleId, timings));
    rows.push_back(CheckArticleApi(context.Config(), articleId));
    rows.push_back(CheckFeed(context.Config()));
    return rows;
}

}  // namespace corvane::app
