/*
 * Runs the interception calls against a headless browser and a test site. A registered pattern
 * pauses the response to the author page's fetch, a handler gets the event and may read the body
 * and answer, and the test compares the text the page ends up showing with what the site served.
 * Handlers run apart from the test thread, so they share results through shared_ptr-held state
 * guarded by a mutex or atomics. Patterns, handlers and timeouts outlast a test body, and
 * TearDown() undoes them.
 */
#include "browser/intercept_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "browser/browser_kit.h"
#include "tests/support/browser_test_support.h"
#include "util/base64.h"

namespace corvane::browser {
namespace {

using namespace std::chrono_literals;
using testing::TestSite;

// What a handler saw, for the test thread to look at.
struct Seen {
    // Guards the vectors below. A handler adds its entries under one lock, so the same index in
    // each vector it fills belongs to the same call.
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> bodies;
    std::vector<bool> fulfilled;
    std::vector<bool> continued;

    // Takes the lock itself, so it must not be called with the mutex already held: std::mutex is
    // not recursive. The tests call it before they lock.
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return events.size();
    }
};

class InterceptCallsTest : public testing::HeadlessBrowserSuite {
protected:
    void SetUp() override {
        // A failed ASSERT in the base only leaves the base's function. Without this wrapper the
        // lines below would go on with a site that may not exist.
        ASSERT_NO_FATAL_FAILURE(HeadlessBrowserSuite::SetUp());
        // The author video-list watch, with this site in place of the real one.
        pattern_ = site_->Url("/api/videov2/author/new_video_list?to_user_id=?*");
    }
    // An empty handler removes a registration, and session 0 is the one for every page. Removing a
    // pattern that is already gone only returns false, so this also suits tests that added or left
    // none.
    void TearDown() override {
        form_reg_intercept_request(session_, {});
        form_reg_intercept_request(0, {});
        form_del_intercept_resource(pattern_, "Response");
        form_set_timeouts(KitTimeouts{});
    }

    void LoadAuthorPage() {
        ASSERT_TRUE(form_forward_url(session_, site_->Url("/author")));
        // Waits for the document only. The page's own fetch may still be running, which is why
        // PageResult() polls.
        ASSERT_TRUE(form_page_wait_loaded(session_, "", 15s));
    }
    // The text the page shows once its fetch has finished.
    std::string PageResult() {
        std::string text;
        // The page shows "waiting" until its fetch ends, and empty text counts as not ready
        // either. If the wait runs out, the last text read is returned and the caller's comparison
        // fails with it.
        testing::Eventually([&] {
            text = form_dom_gettext(session_, "#out", 1);
            return text != "waiting" && !text.empty();
        });
        return text;
    }

    static std::string RequestId(const std::string& event) {
        rapidjson::Document document;
        document.Parse(event.c_str());
        // RapidJSON asserts when a missing member is read with [], so each one is checked first.
        // An event without a usable id gives an empty string.
        if (!document.IsObject() || !document.HasMember("params")) {
            return {};
        }
        const auto& params = document["params"];
        return params.HasMember("requestId") && params["requestId"].IsString()
                   ? params["requestId"].GetString()
                   : "";
    }

    std::string pattern_;
};

TEST_F(InterceptCallsTest, HandlerReadsTheBodyAndItsAnswerReachesThePage) {
    ASSERT_TRUE(form_add_intercept_resource(pattern_, "Response"));
    auto seen = std::make_shared<Seen>();
    // The handler holds its own shared_ptr because it stays registered until TearDown(), after the
    // test's local variables are gone.
    ASSERT_TRUE(form_reg_intercept_request(session_, [seen](SessionId session,
                                                            const std::string& event) {
        const auto requestId = RequestId(event);
        // The body comes as Base64. Text that cannot be decoded becomes "", so it fails the
        // comparison on the test thread instead of throwing in the handler.
        const auto body = util::DecodeBase64(form_get_response(session, requestId)).value_or("");
        // The way the author monitor answers: its own body with status 200, then a
        // continue that must find the request already answered.
        const bool fulfilled =
            form_fulfill_request(session, requestId, 200, {}, R"({"changed":true})", "Success");
        const bool continued = form_continue_request(session, requestId, "", "GET");
        // Locked only after the kit calls are done, so the test thread never waits on the browser
        // through this mutex.
        std::lock_guard lock(seen->mutex);
        seen->events.push_back(event);
        seen->bodies.push_back(body);
        seen->fulfilled.push_back(fulfilled);
        seen->continued.push_back(continued);
    }));

    LoadAuthorPage();
    EXPECT_EQ(PageResult(), R"({"changed":true})");
    ASSERT_EQ(seen->Count(), 1u);
    std::lock_guard lock(seen->mutex);
    // The handler saw the site's own body, while the page shows the replacement.
    EXPECT_EQ(seen->bodies[0], TestSite::ApiBody());
    EXPECT_TRUE(seen->fulfilled[0]);
    // The fulfil before it had already answered the request, so the continue is turned down.
    EXPECT_FALSE(seen->continued[0]);

    rapidjson::Document event;
    event.Parse(seen->events[0].c_str());
    ASSERT_TRUE(event.IsObject()) << seen->events[0];
    const auto& params = event["params"];
    EXPECT_TRUE(params["requestId"].IsString());
    const auto& request = params["request"];
    EXPECT_EQ(std::string(request["url"].GetString()),
              site_->Url("/api/videov2/author/new_video_list?to_user_id=1"));
    EXPECT_EQ(std::string(request["method"].GetString()), "GET");
    EXPECT_TRUE(request["headers"].IsObject());
    EXPECT_EQ(params["responseStatusCode"].GetInt(), 200);
    ASSERT_TRUE(params["responseHeaders"].IsArray());
    bool typeSeen = false;
    for (const auto& header : params["responseHeaders"].GetArray()) {
        // Only the start of the value is compared, so a charset after the type does no harm. One
        // match among the headers is enough.
        typeSeen =
            typeSeen || std::string(header["value"].GetString()).find("application/json") == 0;
    }
    EXPECT_TRUE(typeSeen) << seen->events[0];
    EXPECT_TRUE(params["networkId"].IsString());
    EXPECT_STRNE(params["resourceType"].GetString(), "");
    EXPECT_TRUE(params["frameId"].IsString());
}

TEST_F(InterceptCallsTest, ARemovedPatternNoLongerPauses) {
    ASSERT_TRUE(form_add_intercept_resource(pattern_, "Response"));
    auto calls = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(
        form_reg_intercept_request(session_, [calls](SessionId, const std::string&) { ++*calls; }));
    ASSERT_TRUE(form_del_intercept_resource(pattern_, "Response"));
    // The first removal took the pattern away, so the second finds nothing and says so.
    EXPECT_FALSE(form_del_intercept_resource(pattern_, "Response"));

    LoadAuthorPage();
    EXPECT_EQ(PageResult(), TestSite::ApiBody());
    // The handler is still registered here, so zero calls comes from the removed pattern and not
    // from a lack of handlers.
    EXPECT_EQ(calls->load(), 0);
}

TEST_F(InterceptCallsTest, APausedResponseWithoutHandlerGoesOnAtOnce) {
    ASSERT_TRUE(form_add_intercept_resource(pattern_, "Response"));
    LoadAuthorPage();
    // No handler is set for this page or for every page, so the site's body can only show up if
    // the kit lets the response go on by itself.
    EXPECT_EQ(PageResult(), TestSite::ApiBody());
}

TEST_F(InterceptCallsTest, AHandlerThatNeverAnswersDoesNotHoldThePage) {
    KitTimeouts timeouts;
    // Half a second, so that the test soon sees what happens when the limit runs out.
    timeouts.interceptAnswerMs = 500;
    form_set_timeouts(timeouts);
    ASSERT_TRUE(form_add_intercept_resource(pattern_, "Response"));
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(
        form_reg_intercept_request(session_, [released, entered](SessionId, const std::string&) {
            *entered = true;
            // Sixty times the answer limit, so the handler is still in here when that limit
            // passes. The bound lets its thread end even if no release comes.
            released.wait_for(30s);
        }));

    LoadAuthorPage();
    // The handler is still blocked while the page already has the server's answer.
    EXPECT_EQ(PageResult(), TestSite::ApiBody());
    // Shows that the response really was paused and handed over; otherwise the page's text would
    // prove nothing about the limit.
    EXPECT_TRUE(entered->load());
    release->set_value();
}

TEST_F(InterceptCallsTest, CachedResponsesArePausedEveryTime) {
    ASSERT_TRUE(form_add_intercept_resource(pattern_, "Response"));
    auto calls = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(
        form_reg_intercept_request(session_, [calls](SessionId session, const std::string& event) {
            ++*calls;
            form_continue_request(session, RequestId(event));
        }));
    // Only the difference is used, so earlier hits on the site do not matter.
    const int hitsBefore = site_->ApiHits();
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        LoadAuthorPage();
        EXPECT_EQ(PageResult(), TestSite::ApiBody());
        // One pause for each load: 1 after the first, 2 after the second.
        EXPECT_EQ(calls->load(), load);
    }
    // Both loads reached the site, so the second was not served from the cache, where its request
    // would have gone uncounted.
    EXPECT_EQ(site_->ApiHits() - hitsBefore, 2);
}

TEST_F(InterceptCallsTest, PageAndEveryPageHandlersShareOneBodyAndTheFirstAnswer) {
    ASSERT_TRUE(form_add_intercept_resource(pattern_, "Response"));
    auto seen = std::make_shared<Seen>();
    // Builds one handler per answer text. Keeping only the pointer is enough because the answers
    // are string literals, which live as long as the program.
    auto handler = [seen](const char* answer) {
        return [seen, answer](SessionId session, const std::string& event) {
            const auto requestId = RequestId(event);
            const auto body =
                util::DecodeBase64(form_get_response(session, requestId)).value_or("");
            const bool fulfilled = form_fulfill_request(session, requestId, 200, {}, answer, "OK");
            std::lock_guard lock(seen->mutex);
            seen->events.push_back(answer);
            seen->bodies.push_back(body);
            seen->fulfilled.push_back(fulfilled);
        };
    };
    // Registered first but expected to run last: the page's own handler goes before it whatever
    // the order of registration.
    ASSERT_TRUE(form_reg_intercept_request(0, handler("every-page")));
    ASSERT_TRUE(form_reg_intercept_request(session_, handler("first")));
    // A second registration for the same page replaces the first.
    ASSERT_TRUE(form_reg_intercept_request(session_, handler("own-page")));

    LoadAuthorPage();
    EXPECT_EQ(PageResult(), "own-page");
    // The page shows its text after the first answer, when the every-page handler may not have
    // recorded its call yet.
    ASSERT_TRUE(testing::Eventually([&] { return seen->Count() == 2; }));
    std::lock_guard lock(seen->mutex);
    // "first" is absent because it was replaced. Both handlers get the site's body, but only the
    // page's own answer is accepted.
    EXPECT_EQ(seen->events, (std::vector<std::string>{"own-page", "every-page"}));
    EXPECT_EQ(seen->bodies, (std::vector<std::string>{TestSite::ApiBody(), TestSite::ApiBody()}));
    EXPECT_EQ(seen->fulfilled, (std::vector<bool>{true, false}));
}

TEST_F(InterceptCallsTest, RegistrationNeedsAnExistingPage) {
    // No page has this id, so the registration is refused. Session 0 is accepted because it stands
    // for every page and needs none.
    EXPECT_FALSE(form_reg_intercept_request(987654, [](SessionId, const std::string&) {}));
    EXPECT_TRUE(form_reg_intercept_request(0, [](SessionId, const std::string&) {}));
    EXPECT_FALSE(form_add_intercept_resource("", "Response"));
    // The stage must be a known name, here "Response"; other words are refused, as is an empty
    // pattern.
    EXPECT_FALSE(form_add_intercept_resource(pattern_, "Sometime"));
    EXPECT_EQ(form_get_response(session_, "no-such-request"), "");
}

}  // namespace
}  // namespace corvane::browser
