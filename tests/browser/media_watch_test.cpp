// A page's media watch in a real headless Chromium: what it reports, that the media never
// reaches the page, and that nothing else changes for the page or for other pages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "browser/browser_kit.h"
#include "tests/support/browser_test_support.h"
#include "tests/support/local_http_server.h"

namespace corvane::browser {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMediaSize = 64 * 1024;
constexpr const char* kDataBody = R"({"items":[1,2,3]})";

// Pages with a video element or a script that fetches its video as a player does, and
// the media they ask for. A page names its media file in its query, so each test asks
// for files of its own and counts what the server was asked.
class MediaSite {
public:
    MediaSite() {
        auto& routes = server_.Routes();
        // /video?name=N[&autoplay=1]: a muted video element showing /media/N.mp4; without
        // autoplay it loads nothing until a script starts it.
        routes.Get("/video", [](const httplib::Request& request, httplib::Response& response) {
            const bool autoplay = request.has_param("autoplay");
            // What the page's cookies are, its media request must carry.
            response.set_header("Set-Cookie", "visitor=" + request.get_param_value("name"));
            response.set_content(
                "<!DOCTYPE html><html><body><p id=\"state\">waiting</p><video id=\"v\" muted " +
                    std::string(autoplay ? "autoplay" : "preload=\"none\"") + " src=\"/media/" +
                    request.get_param_value("name") +
                    ".mp4\" onerror=\"state.textContent = 'error'\" "
                    "onloadeddata=\"state.textContent = 'loaded'\"></video></body></html>",
                "text/html; charset=utf-8");
        });
        // /player?name=N: fetches /media/N.mp4 and, beside it, ordinary data.
        routes.Get("/player", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(
                "<!DOCTYPE html><html><body><p id=\"video\">waiting</p><p id=\"data\">waiting</p>"
                "<script>fetch('/media/" +
                    request.get_param_value("name") +
                    ".mp4').then(r => r.arrayBuffer())"
                    ".then(b => { video.textContent = 'video ' + b.byteLength; })"
                    ".catch(() => { video.textContent = 'video failed'; });"
                    "fetch('/data.json').then(r => r.text())"
                    ".then(t => { data.textContent = t; })"
                    ".catch(() => { data.textContent = 'data failed'; });</script></body></html>",
                "text/html; charset=utf-8");
        });
        routes.Get(R"(/media/[a-z]+\.mp4)", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(kMediaSize, '\x01'), "video/mp4");
        });
        routes.Get("/data.json", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kDataBody, "application/json");
        });
    }

    bool Start() { return server_.Start(); }
    std::string Url(const std::string& path) const { return server_.BaseUrl() + path; }

    // How often the server was asked for /media/<name>.mp4.
    int MediaRequests(const std::string& name) const {
        int count = 0;
        for (const auto& request : server_.Requests()) {
            count += request.target == "/media/" + name + ".mp4" ? 1 : 0;
        }
        return count;
    }

private:
    test_support::LocalHttpServer server_;
};

// What a watch reported, for the test thread to look at.
struct Reports {
    std::mutex mutex;
    std::vector<MediaRequest> requests;
    std::vector<SessionId> sessions;

    std::size_t Count() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
};

MediaRequestHandler RecordInto(std::shared_ptr<Reports> reports) {
    return [reports](SessionId session, const MediaRequest& request) {
        std::lock_guard lock(reports->mutex);
        reports->requests.push_back(request);
        reports->sessions.push_back(session);
    };
}

std::string RequestIdOf(const std::string& event) {
    rapidjson::Document document;
    document.Parse(event.c_str());
    if (!document.IsObject() || !document.HasMember("params") ||
        !document["params"].HasMember("requestId")) {
        return {};
    }
    return document["params"]["requestId"].GetString();
}

class MediaWatchTest : public testing::HeadlessBrowserSuite {
protected:
    static void SetUpTestSuite() {
        HeadlessBrowserSuite::SetUpTestSuite();
        media_ = std::make_unique<MediaSite>();
        mediaStarted_ = media_->Start();
    }
    static void TearDownTestSuite() {
        HeadlessBrowserSuite::TearDownTestSuite();
        media_.reset();
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessBrowserSuite::SetUp());
        ASSERT_TRUE(mediaStarted_);
        // The handlers outlive the test: a late report may still be on its way.
        reports_ = std::make_shared<Reports>();
    }
    void TearDown() override {
        form_watch_media_requests(session_, {});
        form_reg_intercept_request(session_, {});
        form_reg_intercept_request(0, {});
        for (const auto& pattern : patterns_) {
            form_del_intercept_resource(pattern, "Response");
        }
    }

    void Load(SessionId session, const std::string& path) {
        ASSERT_TRUE(form_forward_url(session, media_->Url(path)));
        ASSERT_TRUE(form_page_wait_loaded(session, "", 15s));
    }
    // The text of the element with this id once it no longer says "waiting".
    static std::string Settled(SessionId session, const std::string& id) {
        std::string text;
        testing::Eventually([&] {
            text = form_dom_gettext(session, "#" + id, 1);
            return !text.empty() && text != "waiting";
        });
        return text;
    }
    void AddPattern(const std::string& path) {
        patterns_.push_back(media_->Url(path));
        ASSERT_TRUE(form_add_intercept_resource(patterns_.back(), "Response"));
    }

    static inline std::unique_ptr<MediaSite> media_;
    static inline bool mediaStarted_ = false;
    std::shared_ptr<Reports> reports_;
    std::vector<std::string> patterns_;
};

TEST_F(MediaWatchTest, AVideoElementIsReportedOnceAndNeverAskedOfTheServer) {
    struct Case {
        const char* name;
        bool autoplay;  // else a script starts the player, as the program does
    };
    for (const Case c : {Case{"autoplayed", true}, Case{"played", false}}) {
        SCOPED_TRACE(c.name);
        const auto reports = std::make_shared<Reports>();
        ASSERT_TRUE(form_watch_media_requests(session_, RecordInto(reports)));
        Load(session_, std::string("/video?name=") + c.name + (c.autoplay ? "&autoplay=1" : ""));
        if (!c.autoplay) {
            EXPECT_EQ(form_page_eval_text(session_,
                                          "document.getElementById('v').play().catch(() => {}),"
                                          "'started'"),
                      "started");
        }
        // The failed request is the element's error; it asks for nothing after it.
        EXPECT_EQ(Settled(session_, "state"), "error");
        // The report runs apart from the failing, so it may come a moment later.
        ASSERT_TRUE(testing::Eventually([&] { return reports->Count() > 0; }));
        ASSERT_EQ(reports->Count(), 1u);
        {
            std::lock_guard lock(reports->mutex);
            const auto& request = reports->requests[0];
            EXPECT_EQ(request.url, media_->Url(std::string("/media/") + c.name + ".mp4"));
            EXPECT_EQ(request.resourceType, "Media");
            EXPECT_EQ(request.mimeType, "");
            const HeaderList expected = {{"Referer", media_->Url("/video")},
                                         {"Cookie", std::string("visitor=") + c.name}};
            for (const auto& [name, value] : expected) {
                std::string got;
                for (const auto& header : request.requestHeaders) {
                    got = header.first == name ? header.second : got;
                }
                EXPECT_EQ(got.substr(0, value.size()), value) << name;
            }
            EXPECT_EQ(reports->sessions[0], session_);
        }
        EXPECT_EQ(media_->MediaRequests(c.name), 0);
        EXPECT_TRUE(form_watch_media_requests(session_, {}));
    }
}

TEST_F(MediaWatchTest, AFetchedVideoIsReportedAtItsAnswerAndOtherDataGoesThrough) {
    // The page's interception handler, with no pattern of the program's own: what only the
    // watch paused must never reach it.
    auto handed = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(form_reg_intercept_request(session_,
                                           [handed](SessionId, const std::string&) { ++*handed; }));
    ASSERT_TRUE(form_watch_media_requests(session_, RecordInto(reports_)));
    Load(session_, "/player?name=segment");

    EXPECT_EQ(Settled(session_, "data"), kDataBody);
    EXPECT_EQ(Settled(session_, "video"), "video failed");
    EXPECT_EQ(handed->load(), 0);
    ASSERT_TRUE(testing::Eventually([&] { return reports_->Count() > 0; }));
    ASSERT_EQ(reports_->Count(), 1u);
    std::lock_guard lock(reports_->mutex);
    const auto& request = reports_->requests[0];
    EXPECT_EQ(request.url, media_->Url("/media/segment.mp4"));
    // Chromium's interception names a script's fetch() as it names XMLHttpRequest.
    EXPECT_TRUE(request.resourceType == "XHR" || request.resourceType == "Fetch")
        << request.resourceType;
    EXPECT_EQ(request.mimeType, "video/mp4");
    EXPECT_FALSE(request.requestHeaders.empty());
}

TEST_F(MediaWatchTest, TheProgramsOwnPatternsKeepTheirRequestsOnAWatchedPage) {
    // The program's interception wants the page's data and one of its videos.
    AddPattern("/data.json");
    AddPattern("/media/wanted.mp4");
    auto seen = std::make_shared<std::vector<std::string>>();
    auto seenMutex = std::make_shared<std::mutex>();
    ASSERT_TRUE(form_reg_intercept_request(
        session_, [seen, seenMutex](SessionId session, const std::string& event) {
            const bool data = event.find("/data.json") != std::string::npos;
            {
                std::lock_guard lock(*seenMutex);
                seen->push_back(data ? "data" : "video");
            }
            if (data) {
                form_fulfill_request(session, RequestIdOf(event), 200, {}, R"({"from":"handler"})",
                                     "OK");
            }
        }));
    ASSERT_TRUE(form_watch_media_requests(session_, RecordInto(reports_)));
    Load(session_, "/player?name=wanted");

    EXPECT_EQ(Settled(session_, "data"), R"({"from":"handler"})");
    // Reported, but the program's handler let it go on, so it is not failed.
    EXPECT_EQ(Settled(session_, "video"), "video " + std::to_string(kMediaSize));
    {
        std::lock_guard lock(*seenMutex);
        EXPECT_EQ(std::multiset<std::string>(seen->begin(), seen->end()),
                  (std::multiset<std::string>{"data", "video"}));
    }
    ASSERT_TRUE(testing::Eventually([&] { return reports_->Count() == 1; }));
    std::lock_guard lock(reports_->mutex);
    EXPECT_EQ(reports_->requests[0].url, media_->Url("/media/wanted.mp4"));
    EXPECT_EQ(reports_->requests[0].mimeType, "video/mp4");
}

TEST_F(MediaWatchTest, OtherPagesAndEndedWatchesDoNotPause) {
    EXPECT_FALSE(form_watch_media_requests(987654, RecordInto(reports_)));
    // Without patterns of the program's own, any request that still paused would reach
    // this handler.
    auto paused = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(
        form_reg_intercept_request(0, [paused](SessionId, const std::string&) { ++*paused; }));
    // The program's way: take the first media request and end the watch at once.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const auto record = RecordInto(reports_);
    ASSERT_TRUE(form_watch_media_requests(
        session_, [record, ended](SessionId session, const MediaRequest& request) {
            record(session, request);
            *ended = form_watch_media_requests(session, {});
        }));

    // A popup of the watched page is a page of its own, not watched.
    std::set<SessionId> known;
    for (const auto& report : testing::ReadyReports().All()) {
        known.insert(report.session);
    }
    EXPECT_EQ(form_page_eval_text(
                  session_,
                  "window.open('" + media_->Url("/video?name=popup&autoplay=1") + "'), 'opened'"),
              "opened");
    SessionId popup = 0;
    ASSERT_TRUE(testing::ReadyReports().WaitFor([&](const testing::Report& report) {
        if (report.browser == browser_->start.browser && !known.contains(report.session)) {
            popup = report.session;
        }
        return popup != 0;
    }));
    EXPECT_TRUE(testing::Eventually([&] { return media_->MediaRequests("popup") > 0; }));
    form_page_eval_text(popup, "window.close(), ''");

    EXPECT_EQ(reports_->Count(), 0u);

    // The watched page itself, once its handler has ended the watch.
    Load(session_, "/video?name=first&autoplay=1");
    EXPECT_EQ(Settled(session_, "state"), "error");
    ASSERT_TRUE(testing::Eventually([&] { return ended->load(); }));
    Load(session_, "/video?name=after&autoplay=1");
    EXPECT_TRUE(testing::Eventually([&] { return media_->MediaRequests("after") > 0; }));

    EXPECT_EQ(paused->load(), 0);
    EXPECT_EQ(reports_->Count(), 1u);
    EXPECT_EQ(media_->MediaRequests("first"), 0);
}

}  // namespace
}  // namespace corvane::browser
