#include "bench/soak/soak_world.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <vector>

#include "util/base64.h"

namespace corvane::soak {

namespace {

constexpr long long kFirstAuthor = 1001;
// The bases lie at least 10^16 apart and a run adds only small numbers, so ids from the cards and
// the feed do not collide.
constexpr long long kKeywordIds = 6920000000000000000LL;
constexpr long long kChannelIds = 6930000000000000000LL;
constexpr long long kFeedIds = 6950000000000000000LL;
constexpr int kCardsPerSet = 4;
// A search or channel page lists its newest cards first and older ones below them, as the
// site's do: a set stays on the page through this many changes.
constexpr std::size_t kSetsShown = 5;
constexpr int kFeedAnswerSize = 10;
constexpr const char* kListPath = "/api/videov2/author/new_video_list";
constexpr const char* kArticlePath = "/video/app/article/information/v23/";

std::int64_t NowSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string FeedId(int item) {
    return std::to_string(kFeedIds + item);
}

std::string FeedTitle(int item) {
    return "信息流视频" + std::to_string(item);
}

}  // namespace

// False means the file could not be opened, and then hash and size are left as they were. An empty
// file gives true, size 0 and the start value of the hash.
bool HashFile(const std::string& path, std::uint64_t& hash, std::int64_t& size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    hash = kFnvStart;
    size = 0;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read is usually short and sets the end flag, yet its bytes still count. A file
        // of 100,000 bytes arrives as 65,536 and then 34,464.
        const std::streamsize n = in.gcount();
        if (n <= 0) {
            break;
        }
        hash = Fnv1a(hash, buffer.data(), static_cast<std::size_t>(n));
        size += n;
    }
    return true;
}

SoakWorld::SoakWorld(WorldOptions options)
    : options_(options),
      startWall_(NowSeconds()),
      startSteady_(std::chrono::steady_clock::now()),
      media_(options.videoBytes, options.mediaBytesPerSecond) {
    test_support::PublishingOptions publishing;
    publishing.authors = options_.authors;
    publishing.seed = options_.seed;
    publishing.daySeconds = options_.daySeconds;
    publishing.start = startWall_;
    publishing.horizonSeconds = options_.horizonSeconds;
    publishing.backlogMin = 0;
    publishing.backlogMax = options_.backlogMax;
    schedules_ = test_support::MakePublishingSchedules(publishing);
    if (options_.publishSeconds > 0) {
        // The same world up to the end of publishing, whatever the run's length.
        for (test_support::AuthorSchedule& schedule : schedules_) {
            std::erase_if(schedule.publishTimes,
                          [this](std::int64_t at) { return !Publishes(at); });
        }
    }
    for (std::size_t i = 0; i < schedules_.size(); ++i) {
        const long long id = kFirstAuthor + static_cast<long long>(i);
        test_support::FakeAuthor author{"发布作者" + std::to_string(id), 0};
        author.publishTimes = schedules_[i].publishTimes;
        authorSite_.SetAuthor(id, std::move(author));
    }
}

SoakWorld::~SoakWorld() {
    // Set before the join, or ChangePages would never leave its loop. It also releases a
    // look-alike request that is still waiting.
    stopping_ = true;
    // There is no thread to join when Start was not called or returned early.
    if (pageChanger_.joinable()) {
        pageChanger_.join();
    }
}

std::string SoakWorld::Start() {
    httplib::Server& site = site_.Routes();
    // This runs before the routes are matched, so a request answered with the injected 500 never
    // reaches the author list route.
    site.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (apiErrors_ && request.path.starts_with(kListPath)) {
                ++apiErrorsAnswered_;
                response.status = 500;
                response.set_content("{\"message\":\"error\"}", "application/json");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    site_.Html("/",
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>soak</title></head>"
               "<body><h1>soak world</h1></body></html>");
    // The look-alike search: never a look-alike, sometimes slow.
    site.Get("/x/search/", [this](const httplib::Request&, httplib::Response& response) {
        // The delay is read once for each request, so a change applies to later ones. Waiting in
        // slices of 100 ms lets a long delay end soon after stopping_ is set.
        const auto until = std::chrono::steady_clock::now() + lookAlikeDelay_.load();
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        response.set_content("<!DOCTYPE html><html><body>没有找到相关结果</body></html>",
                             "text/html; charset=utf-8");
    });
    authorSite_.AddRoutes(site);
    cardPages_.AddRoutes(site);

    httplib::Server& api = api_.Routes();
    // The same switch and the same counter as on the site: one setting breaks the author lists and
    // the article answers together.
    api.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (apiErrors_ && request.path.starts_with(kArticlePath)) {
                ++apiErrorsAnswered_;
                response.status = 500;
                response.set_content("{\"message\":\"error\"}", "application/json");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    api.Get(kArticlePath, [this](const httplib::Request& request, httplib::Response& response) {
        response.set_content(ArticleAnswer(request.get_param_value("group_id")),
                             "application/json");
    });
    // Every image path gets the same 3000 filler bytes under a JPEG type.
    api.Get(R"(/img/(.*))", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(3000, 'j'), "image/jpeg");
    });

    if (!media_.Start()) {
        return "the media host found no port";
    }
    if (!site_.Start() || !api_.Start()) {
        return "the site or the article API found no port";
    }
    // The media address is known only once that host has its port, so this follows media_.Start()
    // and comes before the first cards are made.
    cardPages_.SetMediaBase(media_.BaseUrl());
    for (int last = 1; last <= 9 && !feed_; ++last) {
        auto standIns = std::make_unique<test_support::FeedStandIns>();
        if (standIns->StartWithFixedServicePorts("127.0.0." + std::to_string(last))) {
            feed_ = std::move(standIns);
        }
    }
    if (!feed_) {
        return "ports 8899 and 9000 (the de-duplication service) are taken on 127.0.0.1 to "
               "127.0.0.9";
    }
    feed_->SetAnswerSource([this](const std::string&) { return FeedAnswer(NowSeconds()); });
    {
        // The first cards are up before Start returns, so a program started afterwards does not
        // meet an empty page.
        std::lock_guard lock(mutex_);
        ShowNewCards("keyword", NowSeconds());
        ShowNewCards("channel", NowSeconds());
    }
    // Started last, so none of the error returns above leaves a thread running.
    pageChanger_ = std::thread([this] { ChangePages(); });
    return {};
}

std::string SoakWorld::ConfigIni() const {
    form::AppConfig feedConfig;
    // Dereferences feed_, which is set only by a successful Start.
    feed_->Configure(feedConfig);
    const form::AppConfig config = site_.Config();
    std::string ini;
    // TencentHost gets the site's own host, which puts it on the server that has the /x/search/
    // route.
    ini += "[hosts]\nSiteHost=" + config.hosts.siteHost +
           "\nSiteDomain=" + config.hosts.siteDomain + "\nHaokanHost=" + config.hosts.haokanHost +
           "\nTencentHost=" + config.hosts.siteHost +
           "\nArticleApiHost=127.0.0.1:" + std::to_string(api_.Port()) +
           "\nFeedApiHost=" + feedConfig.hosts.feedApiHost +
           "\nDedupHost=" + feedConfig.hosts.dedupHost + "\n";
    ini += "[secrets]\nSigningSalt=" + feedConfig.secrets.signingSalt + "\nTtreqToken=soak\n";
    ini += "[browser]\nExtraArgs=" + config.browser.extraArgs.front() + "\n";
    ini += "[tls]\nCaBundle=" + config.caBundle.string() + "\n";
    // The day is rounded to whole seconds and kept at 1 or more: 0.4 would round to 0 and is
    // written as 1.
    ini += "[monitor]\nDaySeconds=" +
           std::to_string(std::max(1LL, std::llround(options_.daySeconds))) + "\n";
    return ini;
}

bool SoakWorld::Publishes(std::int64_t now) const {
    return options_.publishSeconds <= 0 ||
           static_cast<double>(now - startWall_) <= options_.publishSeconds;
}

int SoakWorld::FeedItemsOut(std::int64_t now) const {
    if (!Publishes(now)) {
        now = startWall_ + static_cast<std::int64_t>(options_.publishSeconds);
    }
    return static_cast<int>((now - startWall_) / std::max(1, options_.feedItemSeconds)) + 1;
}

std::vector<long long> SoakWorld::AuthorIds() const {
    std::vector<long long> ids;
    for (int i = 0; i < options_.authors; ++i) {
        ids.push_back(kFirstAuthor + i);
    }
    return ids;
}

std::string SoakWorld::ArticleAnswer(const std::string& id) const {
    // Only digits go on into the address. Anything else, and an empty id, gets an answer without
    // play information.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        return "{\"data\":{}}";
    }
    const std::string address = media_.BaseUrl() + "/media/" + id;
    // video_play_info is a JSON text inside a JSON string, hence the doubled escapes. Base64 has
    // no character that needs escaping at either level, so the address goes in as it is.
    return "{\"data\":{\"video_play_info\":\"{\\\"video_list\\\":{\\\"video_1\\\":{"
           "\\\"main_url\\\":\\\"" +
           util::EncodeBase64(address) + "\\\"}}}\"}}";
}

// Holds the lock of the caller.
void SoakWorld::ShowNewCards(const std::string& page, std::int64_t now) {
    const bool keyword = page == "keyword";
    CardSet set;
    set.shownFrom = now;
    // The baseline for NoteCardVisits: a higher count later means the page was fetched again after
    // this set was made.
    set.visitsAtShow = cardPages_.PageVisits(page);
    std::string html;
    // nextCard_ runs on across both pages, so no number is used twice. If the keyword page takes 0
    // to 3, the channel page takes 4 to 7.
    for (int i = 0; i < kCardsPerSet; ++i, ++nextCard_) {
        const std::string id = std::to_string((keyword ? kKeywordIds : kChannelIds) + nextCard_);
        const std::string title =
            std::string(keyword ? "关键词视频" : "类目页视频") + std::to_string(nextCard_);
        // The leading "0" gives two digits only while kCardsPerSet is at most 9. The last card,
        // with i at 3, gets the length 04:30 and the count 400.
        const test_support::CardFields fields{id,
                                              title,
                                              i % 2 ? "作者甲" : "作者乙",
                                              "2026-12-0" + std::to_string(i + 1),
                                              std::to_string(100 * (i + 1)),
                                              "/img/crop-center:320:180.jpg",
                                              "0" + std::to_string(i + 1) + ":30"};
        html +=
            keyword ? test_support::KeywordPageCard(fields) : test_support::ChannelPageCard(fields);
        set.cards.emplace_back(id, title);
    }
    set.html = std::move(html);
    std::vector<CardSet>& sets = cardSets_[page];
    sets.push_back(std::move(set));
    std::string shown;
    // Walks back from the newest set. With seven sets the page shows numbers 6, 5, 4, 3 and 2; the
    // older two leave the page but stay in cardSets_ for the ledger.
    for (std::size_t back = 0; back < kSetsShown && back < sets.size(); ++back) {
        shown += sets[sets.size() - 1 - back].html;
    }
    cardPages_.SetPage(page, test_support::CardPage(shown));
}

// The caller holds mutex_. Only sets still on the page can be marked, and each is marked once,
// with the time of the check and not of the visit itself.
void SoakWorld::NoteCardVisits(std::int64_t now) {
    for (auto& [page, sets] : cardSets_) {
        for (std::size_t back = 0; back < kSetsShown && back < sets.size(); ++back) {
            CardSet& shown = sets[sets.size() - 1 - back];
            if (shown.firstSeenable == 0 && cardPages_.PageVisits(page) > shown.visitsAtShow) {
                shown.firstSeenable = now;
            }
        }
    }
}

void SoakWorld::ChangePages() {
    auto nextChange =
        std::chrono::steady_clock::now() + std::chrono::seconds(options_.pageChangeSeconds);
    while (!stopping_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard lock(mutex_);
        NoteCardVisits(NowSeconds());
        if (std::chrono::steady_clock::now() >= nextChange) {
            nextChange += std::chrono::seconds(options_.pageChangeSeconds);
            if (Publishes(NowSeconds())) {
                ShowNewCards("keyword", NowSeconds());
                ShowNewCards("channel", NowSeconds());
            }
        }
    }
}

std::string SoakWorld::FeedAnswer(std::int64_t now) {
    const int published = FeedItemsOut(now);
    const int first = std::max(0, published - kFeedAnswerSize);
    std::vector<std::string> contents;
    const std::string cover = api_.BaseUrl() + "/img/feed.jpg";
    for (int item = first; item < published; ++item) {
        contents.push_back(
            test_support::FeedItemText(FeedId(item), FeedTitle(item), "v0" + FeedId(item), cover));
    }
    std::lock_guard lock(mutex_);
    for (int item = feedItemsServed_; item < published; ++item) {
        feedItemServedAt_[item] = now;
    }
    feedItemsServed_ = std::max(feedItemsServed_, published);
    return test_support::FeedAnswer(contents);
}

std::vector<PublishedVideo> SoakWorld::Ledger(std::int64_t until) const {
    std::vector<PublishedVideo> ledger;
    const auto toWall = [this](std::chrono::steady_clock::time_point at) {
        return startWall_ +
               std::chrono::duration_cast<std::chrono::seconds>(at - startSteady_).count();
    };
    for (std::size_t i = 0; i < schedules_.size(); ++i) {
        const long long author = kFirstAuthor + static_cast<long long>(i);
        const std::vector<std::int64_t>& times = schedules_[i].publishTimes;
        const auto visits = authorSite_.ListVisits(author);
        for (std::size_t index = 0; index < times.size() && times[index] <= until; ++index) {
            PublishedVideo video;
            video.id = test_support::AuthorSite::GroupId(author, static_cast<int>(index));
            video.title = test_support::AuthorSite::Title(author, static_cast<int>(index));
            video.source = "author " + std::to_string(author);
            video.publishedAt = times[index];
            // A list answer given in the same second might have been made just before it.
            for (const auto& visit : visits) {
                if (toWall(visit) > times[index]) {
                    video.firstSeenable = toWall(visit);
                    break;
                }
            }
            ledger.push_back(std::move(video));
        }
    }
    std::lock_guard lock(mutex_);
    for (const auto& [page, sets] : cardSets_) {
        for (const CardSet& set : sets) {
            for (const auto& [id, title] : set.cards) {
                ledger.push_back({id, title, page + " page", set.shownFrom, set.firstSeenable});
            }
        }
    }
    const int published = FeedItemsOut(until);
    for (int item = 0; item < published; ++item) {
        const auto served = feedItemServedAt_.find(item);
        ledger.push_back({FeedId(item), FeedTitle(item), "feed",
                          startWall_ + static_cast<std::int64_t>(item) * options_.feedItemSeconds,
                          served == feedItemServedAt_.end() ? 0 : served->second});
    }
    return ledger;
}

}  // namespace corvane::soak
