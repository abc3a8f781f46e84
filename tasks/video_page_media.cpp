#include "tasks/video_page_media.h"

#include <memory>

#include "form/pumped_delay.h"
#include "util/json_document_reader.h"

namespace corvane::tasks {

namespace {

// Runs in the page: finds the page's state in either form the site has used — the global
// its script assigns, or a script element of that id holding the data as text — walks to
// the play information with optional chaining (so a member left undefined ends the walk
// instead of throwing) and hands it back as JSON text with undefined written as null.
// Series pages keep the play information one step higher than single videos. Data the
// page made unserialisable (a cycle, a getter that throws) or huge counts as none. Only
// this text leaves the page; nothing of it is ever run as script here, and the element's
// text is parsed as JSON, never evaluated.
constexpr std::string_view kStateScript = R"((() => {
  const address = String(location.href);
  const elementState = () => {
    const element = document.getElementById('SSR_HYDRATED_DATA');
    if (!element) return null;
    let text = String(element.textContent || '').trim();
    const assignment = /^window\._SSR_HYDRATED_DATA\s*=\s*/.exec(text);
    if (assignment) text = text.slice(assignment[0].length);
    text = text.replace(/;\s*$/, '');
    try { return JSON.parse(text); } catch (e) {}
    // The site writes undefined where JSON has null.
    try {
      return JSON.parse(text.replace(/([:\[,]\s*)undefined(?=\s*[,}\]])/g, '$1null'));
    } catch (e) {
      return null;
    }
  };
  let text = null;
  try {
    const state = window._SSR_HYDRATED_DATA ?? elementState();
    const packer = state?.anyVideo?.gidInformation?.packerData;
    const resource = packer?.video?.videoResource ?? packer?.videoResource;
    text = JSON.stringify({address, videoResource: resource === undefined ? null : resource},
                          (key, value) => value === undefined ? null : value);
  } catch (e) {
    text = null;
  }
  if (typeof text !== 'string' || text.length > 4194304) {
    text = JSON.stringify({address, videoResource: null});
  }
  return text;
})())";

// Lets the page's players start, muted as a page may start them on its own, so that one
// whose address only its script knows asks for its media.
constexpr std::string_view kStartPlayersScript = R"((() => {
  for (const player of document.querySelectorAll('video, audio')) {
    player.muted = true;
    try {
      const started = player.play();
      if (started && started.catch) started.catch(() => {});
    } catch (e) {}
  }
  return 'started';
})())";

constexpr std::string_view kRenditionPlaces[] = {"videoResource.normal", "videoResource.dash",
                                                 "videoResource"};

constexpr std::string_view kPageWay = "视频页：";
constexpr std::string_view kPlayerWay = "播放器：";

// Taken while a download's visit uses the browser. The wait for it is a pumped one, so a
// stop requested meanwhile ends it at once.
class VisitLock {
public:
    explicit VisitLock(std::mutex& mutex) : mutex_(mutex) {
        while (!mutex_.try_lock()) {
            form::PumpedDelay(std::chrono::milliseconds(50));
        }
    }
    ~VisitLock() { mutex_.unlock(); }
    VisitLock(const VisitLock&) = delete;
    VisitLock& operator=(const VisitLock&) = delete;

private:
    std::mutex& mutex_;
};

PageMedia NothingFound(std::string findings, bool pageReached) {
    PageMedia media;
    media.findings = std::move(findings);
    media.pageReached = pageReached;
    return media;
}

// The first media request the page's player made; written on a thread of the kit, read by
// the visit.
class CaughtRequest {
public:
    void Offer(const std::string& url) {
        std::lock_guard lock(mutex_);
        if (url_.empty() && IsWebAddress(url)) {
            url_ = url;
        }
    }
    std::string Url() const {
        std::lock_guard lock(mutex_);
        return url_;
    }

private:
    mutable std::mutex mutex_;
    std::string url_;
};

}  // namespace

PageState ReadPageState(std::string_view answer) {
    util::JsonDocumentReader reader;
    if (!reader.Parse(answer)) {
        return {};
    }
    PageState state;
    state.pageAddress = reader.GetString("address");
    for (const std::string_view place : kRenditionPlaces) {
        state.streams = net::ReadPlayStreams(reader, place);
        if (state.streams.Found()) {
            break;
        }
    }
    return state;
}

bool IsAddressOfPage(std::string_view pageAddress, std::string_view target) {
    if (target.empty() || !pageAddress.starts_with(target)) {
        return false;
    }
    const std::string_view rest = pageAddress.substr(target.size());
    return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

VideoPageMediaReader::VideoPageMediaReader(form::AppContext& context,
                                           session::BrowserSession& session,
                                           VideoPageTimings timings)
    : context_(context), session_(session), timings_(timings) {}

bool VideoPageMediaReader::BrowserRunning() const {
    return session_.Browser() != 0 && session_.CurrentSession() != 0;
}

PageMedia VideoPageMediaReader::Read(std::string_view articleId) {
    const std::string& host = context_.Config().hosts.siteHost;
    if (host.empty()) {
        return NothingFound(std::string(kPageWay) + "未配置网站", false);
    }
    if (!BrowserRunning()) {
        return NothingFound(std::string(kPageWay) + "浏览器未启动", false);
    }
    const VisitLock visit(visitMutex_);
    const session::PageTurns::Turn turn = session_.TakePage();
    const std::string target = "https://" + host + "/" + std::string(articleId);
    // Watched from before the page arrives, since a player may start by itself as the page
    // loads; whatever it asks for is failed, so the browser downloads no video meanwhile.
    // Shared with the kit's thread, which may still be handing a request over as the watch
    // ends.
    const auto caught = std::make_shared<CaughtRequest>();
    const session::MediaWatch watch = session_.WatchMediaRequests(
        [caught](browser::SessionId, const browser::MediaRequest& request) {
            caught->Offer(request.url);
        });
    if (!session_.Navigate(target)) {
        return NothingFound(std::string(kPageWay) + "浏览器未启动", false);  // gone meanwhile
    }
    int addressRetries = 0;
    int reads = 0;
    bool playersStarted = false;
    for (;;) {
        // Address and state come from one evaluation: a page that another user of the
        // browser opened in between never lends this video its renditions.
        PageState state = ReadPageState(session_.EvaluateText(kStateScript));
        if (!IsAddressOfPage(state.pageAddress, target)) {
            if (++addressRetries > timings_.addressRetryLimit) {
                context_.AppendLog("打开视频页超时：" + target);
                return NothingFound(std::string(kPageWay) + "打开超时", false);
            }
            form::PumpedDelay(timings_.addressRetry);
            continue;
        }
        if (state.streams.Found()) {
            PageMedia media;
            media.source.streams = std::move(state.streams);
            media.way = PageMedia::Way::kPageState;
            media.pageReached = true;
            return media;
        }
        // The page's data comes first; while it offers nothing, the player's own request is
        // the last way, and its players start as soon as the page shows it has none.
        if (std::string url = caught->Url(); !url.empty()) {
            PageMedia media;
            media.source.streams.video = std::move(url);
            media.source.referer = target;
            media.way = PageMedia::Way::kPlayerRequest;
            media.pageReached = true;
            return media;
        }
        if (!playersStarted && watch.Active()) {
            session_.EvaluateText(kStartPlayersScript);
            playersStarted = true;
        }
        if (++reads >= timings_.stateReads) {
            context_.AppendLog("视频页没有可用的播放地址：" + target);
            return NothingFound(std::string(kPageWay) + "无可用地址；" + std::string(kPlayerWay) +
                                    (watch.Active() ? "未请求媒体" : "无法监听"),
                                true);
        }
        form::PumpedDelay(timings_.readPause);
    }
}

}  // namespace corvane::tasks
