/*
 * Opens search pages in the shared browser and counts how often a title shows there.
 * HaokanAdmissionCheck polls one page until the title appears or the attempts run out, and turns
 * the count into a yes or no; HaokanTitleCounts reads each title's page once and hands the bare
 * count to its caller. Both take the page turn before they navigate.
 */
#include "dedup/haokan_checks.h"

#include <vector>

#include "form/list_vocabulary.h"
#include "form/pumped_delay.h"
#include "util/text.h"

namespace corvane::dedup {

namespace {

constexpr std::size_t kCountedTitles = form::author_columns::kHaokanCount;

std::string SearchUrl(std::string_view host, std::string_view path, std::string_view title) {
    std::string url = "https://";
    url += host;
    url += path;
    // Encoding keeps a "&" or "#" inside a title from ending the query value early.
    url += util::PercentEncodeAll(title);
    return url;
}

// The titles of a CR LF separated list; an empty text or a line end at the very end adds
// no empty title.
std::vector<std::string_view> SplitTitles(std::string_view titles) {
    // The pieces are views into the caller's text, which must outlive them. An empty line in the
    // middle keeps its place: "a", CR LF, CR LF, "b" gives "a", "" and "b".
    std::vector<std::string_view> pieces;
    while (!titles.empty()) {
        const auto end = titles.find("\r\n");
        pieces.push_back(titles.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        titles.remove_prefix(end + 2);
    }
    return pieces;
}

}  // namespace

std::string HaokanSearchUrl(std::string_view host, std::string_view title) {
    return SearchUrl(host, "/videoui/page/search?query=", title);
}

std::string HaokanWebSearchUrl(std::string_view host, std::string_view title) {
    return SearchUrl(host, "/web/search/page?query=", title);
}

HaokanChecks::HaokanChecks(form::AppContext& context, session::BrowserSession& session,
                           HaokanCheckTimings timings)
    : context_(context), session_(session), timings_(timings) {}

bool HaokanChecks::HaokanAdmissionCheck(std::string_view title, std::string_view /*nickname*/) {
    const std::string& host = context_.Config().hosts.haokanHost;
    if (host.empty()) {
        context_.AppendLog("未配置好看视频地址，跳过好看视频雷同检测");
        return true;
    }
    const std::string target = HaokanSearchUrl(host, title);
    const session::PageTurns::Turn turn = session_.TakePage();
    session_.Navigate(target);
    int attempts = 0;
    for (;;) {
        if (session_.PageAddress() != target) {
            form::PumpedDelay(timings_.addressRetry);
            // The pause comes before this test, so at the default limit of 30 the 31st miss is
            // still waited out before giving up.
            if (++attempts > timings_.addressRetryLimit) {
                return false;
            }
            continue;
        }
        const int count = util::LookAlikeCount(session_.PageHtml(), title);
        if (count > 0) {
            form::PumpedDelay(timings_.settle);
            return count == 1;
        }
        // Address retries have already used up part of this counter: after 20 of them, 80 empty
        // polls are waited out and the 81st gives up at the default limit of 100.
        if (++attempts > timings_.titlePollLimit) {
            return false;
        }
        form::PumpedDelay(timings_.titlePoll);
    }
}

void HaokanChecks::HaokanTitleCounts(
    std::string_view titles, const std::function<void(std::size_t place, int count)>& counted) {
    const std::string& host = context_.Config().hosts.haokanHost;
    if (host.empty()) {
        context_.AppendLog("未配置好看视频地址，跳过好看视频雷同检测");
        return;
    }
    const std::vector<std::string_view> pieces = SplitTitles(titles);
    for (std::size_t i = 0; i < pieces.size() && i < kCountedTitles; ++i) {
        // A turn is taken anew for each title and lives through the callback and the pause after
        // it.
        const session::PageTurns::Turn turn = session_.TakePage();
        session_.Navigate(HaokanWebSearchUrl(host, pieces[i]));
        session_.WaitLoaded("视频");
        form::PumpedDelay(timings_.countPause);
        const int count = util::LookAlikeCount(session_.ElementText("#rooot", 0), pieces[i]);
        counted(i, count);
        form::PumpedDelay(timings_.countPause);
    }
}

}  // namespace corvane::dedup
