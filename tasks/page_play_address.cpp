#include "tasks/page_play_address.h"

#include "form/pumped_delay.h"
#include "tasks/media_address.h"
#include "util/base64.h"
#include "util/json_document_reader.h"

namespace corvane::tasks {

namespace {

// Runs in the page: walks to the rendition list with optional chaining, so a member the
// page left undefined or null ends the walk instead of throwing, and hands it back as JSON
// text with undefined written as null. A list the page made unserialisable (a cycle, a
// getter that throws) or huge counts as none. Only this text leaves the page; nothing of
// it is ever run as script here.
constexpr std::string_view kStateScript = R"((() => {
  const address = String(location.href);
  let text = null;
  try {
    const list = window._SSR_HYDRATED_DATA?.anyVideo?.gidInformation?.packerData?.video
        ?.videoResource?.normal?.video_list;
    text = JSON.stringify({address, videoList: list === undefined ? null : list},
                          (key, value) => value === undefined ? null : value);
  } catch (e) {
    text = null;
  }
  if (typeof text !== 'string' || text.length > 1048576) {
    text = JSON.stringify({address, videoList: null});
  }
  return text;
})())";

constexpr int kHighestRendition = 4;

void Wait(std::chrono::milliseconds duration) {
    form::PumpedDelay(duration.count(), form::kMilliseconds);
}

// The address a main_url stands for, or empty when it stands for no web address.
std::string DecodedWebAddress(std::string_view encoded) {
    std::string address = util::DecodeBase64Text(encoded);
    // The decoded bytes are a C string: a zero byte (filler of an unpadded text) ends it.
    if (const std::size_t end = address.find('\0'); end != std::string::npos) {
        address.resize(end);
    }
    return IsWebAddress(address) ? address : std::string();
}

// Taken while a download's visit uses the browser. The wait for it is a pumped one, so a
// stop requested meanwhile ends it at once.
class VisitLock {
public:
    explicit VisitLock(std::mutex& mutex) : mutex_(mutex) {
        while (!mutex_.try_lock()) {
            Wait(std::chrono::milliseconds(50));
        }
    }
    ~VisitLock() { mutex_.unlock(); }
    VisitLock(const VisitLock&) = delete;
    VisitLock& operator=(const VisitLock&) = delete;

private:
    std::mutex& mutex_;
};

}  // namespace

PageState ReadPageState(std::string_view answer) {
    util::JsonDocumentReader reader;
    if (!reader.Parse(answer)) {
        return {};
    }
    PageState state;
    state.pageAddress = reader.GetString("address");
    for (int rendition = kHighestRendition; rendition >= 1; --rendition) {
        const std::string encoded =
            reader.GetString("videoList.video_" + std::to_string(rendition) + ".main_url");
        if (encoded.empty()) {
            continue;
        }
        state.playAddress = DecodedWebAddress(encoded);
        if (!state.playAddress.empty()) {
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

PagePlayAddressReader::PagePlayAddressReader(form::AppContext& context,
                                             session::BrowserSession& session,
                                             PagePlayAddressTimings timings)
    : context_(context), session_(session), timings_(timings) {}

bool PagePlayAddressReader::BrowserRunning() const {
    return session_.Browser() != 0 && session_.CurrentSession() != 0;
}

std::string PagePlayAddressReader::Read(std::string_view videoId) {
    const std::string& host = context_.Config().hosts.siteHost;
    if (host.empty() || !BrowserRunning()) {
        return {};
    }
    const VisitLock visit(visitMutex_);
    const std::string target = "https://" + host + "/" + std::string(videoId);
    if (!session_.Navigate(target)) {
        return {};  // the browser is gone meanwhile
    }
    int addressRetries = 0;
    int reads = 0;
    for (;;) {
        // Address and state come from one evaluation: a page that another user of the
        // browser opened in between never lends this video its renditions.
        const PageState state = ReadPageState(session_.EvaluateText(kStateScript));
        if (!IsAddressOfPage(state.pageAddress, target)) {
            if (++addressRetries > timings_.addressRetryLimit) {
                context_.AppendLog("打开视频页超时：" + target);
                return {};
            }
            Wait(timings_.addressRetry);
            continue;
        }
        if (!state.playAddress.empty()) {
            return state.playAddress;
        }
        if (++reads >= timings_.stateReads) {
            context_.AppendLog("视频页没有可用的播放地址：" + target);
            return {};
        }
        Wait(timings_.readPause);
    }
}

}  // namespace corvane::tasks
