/*
 * Has the browser intercept the site's video list answers, parses their bodies and passes the
 * videos on for admission with the task store. The author list is watched on one page at a time:
 * its handler also feeds tally_, and mutex_ guards watchedPage_, the page that holds it. Small
 * videos go through a handler under session 0, which stands for every page. Each watch sets both
 * an address pattern and a handler, and UnwatchAuthorList takes back both for the author list.
 */
#include "collect/site_watches.h"

#include "browser/intercept_calls.h"
#include "collect/video_list_parsers.h"
#include "form/control_names.h"

namespace corvane::collect {

namespace {
constexpr const char* kResponseStage = "Response";
// Shared by the pattern and IsAuthorListAnswer, so the addresses asked for and the answers
// accepted cannot drift apart.
constexpr std::string_view kAuthorListPath = "/api/videov2/author/new_video_list";

bool IsAuthorListAnswer(const PausedResponse& response) {
    return response.url.find(kAuthorListPath) != std::string::npos;
}
}  // namespace

std::string AuthorListPatternOn(std::string_view siteHost) {
    return "https://" + std::string(siteHost) + std::string(kAuthorListPath) + "?to_user_id=?*";
}

SiteWatches::SiteWatches(form::AppContext& context, tasks::TaskStore& store,
                         PausedResponseCalls calls)
    : context_(context), store_(store), calls_(std::move(calls)) {}

std::string SiteWatches::AuthorListPattern() const {
    return AuthorListPatternOn(context_.Config().hosts.siteHost);
}

std::string SiteWatches::SmallVideoPattern() const {
    return "https://" + context_.Config().hosts.siteHost +
           "/api/videov2/hotsoon/video?to_user_id=?*";
}

// The handler keeps `this`, so this object must outlive its registration.
ApiResponseHandler SiteWatches::HandlerFor(VideoListParser parser) {
    return ApiResponseHandler(
        [this, parser](const PausedResponse&, std::string_view body) {
            AdmitListedVideos(context_, store_, parser(body));
        },
        calls_);
}

void SiteWatches::ReadAuthorList(const PausedResponse& response, std::string_view body) {
    const std::vector<ListedVideo> videos = AuthorVideoListParser(body);
    const int newVideos = AdmitListedVideos(context_, store_, videos);
    std::vector<std::int64_t> publishTimes;
    for (const ListedVideo& video : videos) {
        // A video without a publish time still goes to admission but adds no time: times 0, 100
        // and 200 pass on only 100 and 200.
        if (video.publishTime > 0) {
            publishTimes.push_back(video.publishTime);
        }
    }
    tally_.AnswerRead(ListedAuthorOf(response.url), newVideos, publishTimes);
}

bool SiteWatches::WatchAuthorList(browser::SessionId session) {
    // Session 0 would name every page and replace the small-video handler.
    if (session == 0) {
        return false;
    }
    browser::form_add_intercept_resource(AuthorListPattern(), kResponseStage);
    // The page's handler also gets the small-video answers of 按钮8: only the list's own
    // count as answers of the list.
    const bool registered = browser::form_reg_intercept_request(
        session, ApiResponseHandler(
                     [this](const PausedResponse& response, std::string_view body) {
                         if (IsAuthorListAnswer(response)) {
                             ReadAuthorList(response, body);
                         }
                     },
                     calls_,
                     [this](const PausedResponse& response) {
                         if (IsAuthorListAnswer(response)) {
                             tally_.AnswerArrived(ListedAuthorOf(response.url));
                             ++authorListAnswers_;
                         }
                     }));
    std::lock_guard lock(mutex_);
    // The old page loses its handler only once the new one is registered, so a failed move leaves
    // the old watch noted. Moving from page 5 to 7 gives 5 an empty handler; watching 5 again must
    // skip this, or it would clear the handler just set.
    if (registered && watchedPage_ != 0 && watchedPage_ != session) {
        browser::form_reg_intercept_request(watchedPage_, {});
    }
    if (registered) {
        watchedPage_ = session;
    }
    return registered;
}

void SiteWatches::UnwatchAuthorList() {
    browser::form_del_intercept_resource(AuthorListPattern(), kResponseStage);
    std::lock_guard lock(mutex_);
    // Without a watched page nothing may be cleared here: passing 0 would replace the small-video
    // handler.
    if (watchedPage_ != 0) {
        browser::form_reg_intercept_request(watchedPage_, {});
        watchedPage_ = 0;
    }
}

browser::SessionId SiteWatches::WatchedAuthorListPage() {
    std::lock_guard lock(mutex_);
    return watchedPage_;
}

bool SiteWatches::WatchSmallVideos() {
    browser::form_add_intercept_resource(SmallVideoPattern(), kResponseStage);
    return browser::form_reg_intercept_request(0, HandlerFor(HotsoonListParser));
}

void SiteWatches::RegisterCommands() {
    context_.Form().SetCommand(form::controls::kMonitorPageAuthorsButton, [this] {
        context_.Ui().ShowMessage(WatchSmallVideos() ? "打开作者的主页，会自动的加入视频下载列表。"
                                                     : "请启动浏览器后，再使用本功能。");
    });
}

}  // namespace corvane::collect
