#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/soak/media_host.h"
#include "tests/support/author_site.h"
#include "tests/support/feed_stand_ins.h"
#include "tests/support/local_http_server.h"
#include "tests/support/page_card_site.h"
#include "tests/support/publishing_schedule.h"
#include "tests/support/session_test_support.h"

// The fast stand-in world the soak runs the program against, in this process: authors who
// publish over compressed time, a keyword page and a channel page whose cards change, the
// app's category feed, the article API, the look-alike search and the media host. It keeps
// the ledger of every video it published and when it could first have been seen, and holds
// the switches of the faults that live in the world.
namespace corvane::soak {

struct WorldOptions {
    int authors = 200;
    double daySeconds = 240;
    std::uint64_t seed = 1;
    int backlogMax = 2;  // videos each author has out already, at most
    std::int64_t videoBytes = 1024 * 1024;
    std::int64_t mediaBytesPerSecond = 64 * 1024;  // each connection
    int pageChangeSeconds = 45;  // the keyword and channel pages get new cards this often
    int feedItemSeconds = 20;    // the feed has a new item this often
    double horizonSeconds = 4 * 3600;
    // Nothing new is published this long after the start, on any page or in the feed (0:
    // publishing never stops): the run's last minutes drain what was published before.
    double publishSeconds = 0;
};

// One video the world published, wherever it showed.
struct PublishedVideo {
    std::string id;
    std::string title;
    std::string source;            // "author 1001", "keyword page", "channel page", "feed"
    std::int64_t publishedAt = 0;  // seconds since 1970
    // When a read of where it shows first came after it was out (seconds since 1970); 0: no
    // read of its page or list answered since, so the program could not have seen it.
    std::int64_t firstSeenable = 0;
};

class SoakWorld {
public:
    explicit SoakWorld(WorldOptions options);
    ~SoakWorld();
    SoakWorld(const SoakWorld&) = delete;
    SoakWorld& operator=(const SoakWorld&) = delete;

    // Starts every server; empty when all came up, else what did not.
    std::string Start();

    // data/config.ini for a program folder, pointing at this world.
    std::string ConfigIni() const;
    std::vector<long long> AuthorIds() const;
    std::string KeywordPageUrl() const { return site_.Url("/pages/keyword"); }
    std::string ChannelPageUrl() const { return site_.Url("/pages/channel"); }
    MediaHost& Media() { return media_; }

    // Faults: the author list API and the article API answer 500 while on; the look-alike
    // search holds each answer this long (0: answers at once).
    void SetApiErrors(bool on) { apiErrors_ = on; }
    void SetLookAlikeDelay(std::chrono::milliseconds delay) { lookAlikeDelay_ = delay; }
    int ApiErrorsAnswered() const { return apiErrorsAnswered_; }

    // Everything published up to `until` (seconds since 1970).
    std::vector<PublishedVideo> Ledger(std::int64_t until) const;

private:
    struct CardSet {
        std::vector<std::pair<std::string, std::string>> cards;  // id, title
        std::int64_t shownFrom = 0;
        int visitsAtShow = 0;
        std::int64_t firstSeenable = 0;
        std::string html;  // its cards on the page
    };
    void ChangePages();
    void ShowNewCards(const std::string& page, std::int64_t now);
    void NoteCardVisits(std::int64_t now);
    std::string FeedAnswer(std::int64_t now);
    std::string ArticleAnswer(const std::string& id) const;
    bool Publishes(std::int64_t now) const;
    // Feed items out by `now`.
    int FeedItemsOut(std::int64_t now) const;

    const WorldOptions options_;
    const std::int64_t startWall_;
    const std::chrono::steady_clock::time_point startSteady_;
    std::vector<test_support::AuthorSchedule> schedules_;
    test_support::AuthorSite authorSite_;
    test_support::PageCardSite cardPages_;
    MediaHost media_;
    std::atomic<bool> apiErrors_{false};
    std::atomic<int> apiErrorsAnswered_{0};
    std::atomic<std::chrono::milliseconds> lookAlikeDelay_{std::chrono::milliseconds(0)};

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<CardSet>> cardSets_;  // by page name
    int nextCard_ = 0;
    int feedItemsServed_ = 0;  // items 0 .. this - 1 went out in a feed answer
    std::map<int, std::int64_t> feedItemServedAt_;

    session::testing::SecureTestSite site_;
    test_support::LocalHttpServer api_;
    std::unique_ptr<test_support::FeedStandIns> feed_;
    std::atomic<bool> stopping_{false};
    std::thread pageChanger_;
};

// The FNV-1a checksum of a file's bytes; nothing when it cannot be read.
bool HashFile(const std::string& path, std::uint64_t& hash, std::int64_t& size);

}  // namespace corvane::soak
