// The media watch's rules without a browser: Chromium's URL pattern matching, which paused
// requests the watch takes over, and what it reads of the browser's event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "browser/detail/intercept_registry.h"
#include "browser/detail/media_watch.h"
#include "browser/detail/url_pattern.h"

namespace corvane::browser::detail {
namespace {

TEST(UrlPatternTest, MatchesAsChromiumDoes) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    // A pattern must cover the whole address: "*.mp4" fails on "clip.mp4?x=1" because nothing in
    // it takes up the query. An empty pattern therefore matches only the empty address, while "*"
    // matches that one too. For the rule about not going back, take "?b?" on "bbx": the 'b' is
    // taken at the first place, and the last '?' can cover only one of the two characters left. On
    // "xbx" the first '?' takes the 'x' and everything fits.
    const Case cases[] = {
        {"*", "https://h/any", true},
        {"*", "", true},
        {"", "", true},
        {"", "x", false},
        {"https://h/a", "https://h/a", true},
        {"https://h/a", "https://h/ab", false},
        {"https://h/a", "https://h/", false},
        {"*.mp4", "https://h/v/clip.mp4", true},
        {"*.mp4", "https://h/v/clip.mp4?x=1", false},
        {"*.mp4*", "https://h/v/clip.mp4?x=1", true},
        {"https://h/*/clip*", "https://h/a/b/clip.mp4", true},
        {"https://h/*/clip*", "https://h/clip.mp4", false},
        {"*a*a", "xaxa", true},
        {"*a*a", "xax", false},
        // The end of the pattern must meet the end of the address, at its last occurrence.
        {"*/x", "https://h/x/y/x", true},
        // A '?' stands for one character or none; a run of them for up to as many.
        {"https://h/a?c", "https://h/abc", true},
        {"https://h/a?c", "https://h/ac", true},
        {"https://h/a?c", "https://h/abbc", false},
        {"https://h/a??c", "https://h/abbc", true},
        {"https://h/api?to_user_id=?*", "https://h/api?to_user_id=1", true},
        {"https://h/api?to_user_id=?*", "https://h/api?to_user_id=", true},
        {"https://h/api?to_user_id=?*", "https://h/apiXto_user_id=7", true},
        {"https://h/api?to_user_id=?*", "https://h/api/list?to_user_id=7", false},
        {"a?", "a", true},
        {"a?", "ab", true},
        {"a?", "abc", false},
        // Without going back: the text after a '?' is taken at its first place in reach,
        // even where a later one would have matched.
        {"?b?", "bbx", false},
        {"?b?", "xbx", true},
        // A '?' counts whole characters, not bytes.
        {"?", "\xE4\xB8\xAD", true},
        {"?", "ab", false},
        // A backslash makes the next character plain; a lone one at the end is nothing.
        {"https://h/a\\*", "https://h/a*", true},
        {"https://h/a\\*", "https://h/ab", false},
        {"https://h/\\?x", "https://h/?x", true},
        {"https://h/\\?x", "https://h/x", false},
        {"a\\\\b", "a\\b", true},
        {"a\\", "a", true},
        {"*\\*", "https://h/*", true},
        {"*\\*", "https://h/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesUrlPattern(c.pattern, c.url), c.matches)
            << "pattern " << c.pattern << " url " << c.url;
    }
}

// Builds a paused request as the judging rules see it. With responseStage true it stands for a
// request paused at its answer, otherwise for one paused before it is sent.
PausedRequest Paused(std::string url, std::string type, bool responseStage,
                     std::string contentType = {}) {
    PausedRequest request;
    request.url = std::move(url);
    request.resourceType = std::move(type);
    request.responseStage = responseStage;
    // Without a content type the headers stay empty, which is what the row for an answer without a
    // type needs. With one, it comes second and in mixed case, so the rules have to search the
    // list by name; the event test further down uses the lower-case spelling.
    if (!contentType.empty()) {
        request.responseHeaders = {{"content-length", "10"}, {"Content-Type", contentType}};
    }
    return request;
}

TEST(MediaWatchRulesTest, TakesOverMediaAndLeavesTheProgramItsOwnRequests) {
    using Fate = PausedFate;
    // The same kind of address can fall under a pattern or not depending on the stage, so there is
    // one pattern for each stage.
    const std::vector<InterceptRegistry::Pattern> program = {
        {"https://h/api/list?id=?*", "Response"},
        {"https://h/sign*", "Request"},
    };
    struct Case {
        const char* what;
        PausedRequest request;
        Fate fate;
        // Whether the watch's handler is told. This is separate from the fate: a request handed to
        // the program's handlers is still reported when it is media.
        bool report;
    };
    const Case cases[] = {
        {"a video element's request", Paused("https://h/v.mp4", "Media", false), Fate::kFail, true},
        {"a player's fetched video", Paused("https://h/seg", "Fetch", true, "video/mp4"),
         Fate::kFail, true},
        {"a player's audio by XHR, type in capitals and with parameters",
         Paused("https://h/a", "XHR", true, " Audio/MP4; codecs=mp4a.40.2"), Fate::kFail, true},
        {"data fetched beside the player", Paused("https://h/d.json", "Fetch", true, "text/json"),
         Fate::kContinue, false},
        {"an answer without a type", Paused("https://h/d", "XHR", true), Fate::kContinue, false},
        {"a type that only names video later",
         Paused("https://h/d", "XHR", true, "application/x-video/mp4"), Fate::kContinue, false},
        {"a program's XHR answer", Paused("https://h/api/list?id=1", "XHR", true, "text/json"),
         Fate::kToHandlers, false},
        {"a program's pattern that also covers a video answer",
         Paused("https://h/api/list?id=2", "Fetch", true, "video/mp4"), Fate::kToHandlers, true},
        {"a program's request-stage pattern on a video element",
         Paused("https://h/sign/v.mp4", "Media", false), Fate::kToHandlers, true},
        {"a program's pattern of the other stage does not count",
         Paused("https://h/sign/x", "XHR", true, "video/mp4"), Fate::kFail, true},
        {"something the watch never asked for", Paused("https://h/s.css", "Stylesheet", false),
         Fate::kContinue, false},
    };
    for (const auto& c : cases) {
        const auto verdict = JudgeOnWatchedPage(program, c.request);
        EXPECT_EQ(verdict.fate, c.fate) << c.what;
        EXPECT_EQ(verdict.report, c.report) << c.what;
    }
}

TEST(MediaWatchRulesTest, WatchedPagesAloneAddTheMediaPatterns) {
    InterceptRegistry registry;
    const InterceptRegistry::Pattern program{"https://h/api*", "Response"};
    ASSERT_TRUE(registry.AddPattern(program));
    EXPECT_TRUE(registry.WatchMedia(4, [](SessionId, const MediaRequest&) {}));
    // Session 4 already has a watch, so a second one is not new and the answer is false.
    EXPECT_FALSE(registry.WatchMedia(4, [](SessionId, const MediaRequest&) {}));

    // The comparison of vectors includes the order: the program's patterns come first, then the
    // media patterns.
    auto expected = std::vector<InterceptRegistry::Pattern>{program};
    for (const auto& pattern : MediaWatchPatterns()) {
        expected.push_back(pattern);
    }
    EXPECT_EQ(registry.PatternsFor(4), expected);
    // Session 5 has no watch and session 4's must not leak into it. The list asked for without a
    // session also holds the program's patterns alone.
    EXPECT_EQ(registry.PatternsFor(5), std::vector<InterceptRegistry::Pattern>{program});
    EXPECT_EQ(registry.Patterns(), std::vector<InterceptRegistry::Pattern>{program});

    // The program ending the watch stops its reports still on their way; the page going
    // away does not.
    const auto ended = registry.MediaWatchOf(4);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(registry.EndMediaWatch(4));
    // Nothing is left to end, so the second call answers false.
    EXPECT_FALSE(registry.EndMediaWatch(4));
    EXPECT_TRUE(ended->endedByProgram);
    EXPECT_EQ(registry.PatternsFor(4), std::vector<InterceptRegistry::Pattern>{program});

    registry.WatchMedia(6, [](SessionId, const MediaRequest&) {});
    // Held across the drop in the same way: the registry forgets the watch, but the flag stays
    // false, so a report already on its way is not stopped.
    const auto dropped = registry.MediaWatchOf(6);
    registry.DropSession(6);
    EXPECT_FALSE(registry.MediaWatchOf(6));
    EXPECT_FALSE(dropped->endedByProgram);
}

TEST(MediaWatchRulesTest, ReadsTheBrowsersEvent) {
    rapidjson::Document params;
    // An event paused at the answer: it has a status and response headers beside the request. The
    // response headers are a list of name and value objects, while the request headers are one
    // object with a member for each header, so the two are read differently.
    params.Parse(R"({"requestId":"interception-job-3.0","resourceType":"XHR",
        "request":{"url":"https://h/seg?n=1","method":"GET",
                   "headers":{"Referer":"https://h/page","Range":"bytes=0-"}},
        "responseStatusCode":206,
        "responseHeaders":[{"name":"content-type","value":"video/mp4"},
                           {"name":"Content-Length","value":"9"}]})");
    // A new Document is null and a failed parse leaves it without an object, so a mistake in the
    // JSON text stops the test here and not inside the reading.
    ASSERT_TRUE(params.IsObject());
    const auto paused = ReadPausedRequest(params);
    EXPECT_EQ(paused.url, "https://h/seg?n=1");
    EXPECT_TRUE(paused.responseStage);
    const auto media = MediaRequestOf(paused);
    EXPECT_EQ(media.url, "https://h/seg?n=1");
    EXPECT_EQ(media.resourceType, "XHR");
    // Taken from the response header spelled "content-type" in the event.
    EXPECT_EQ(media.mimeType, "video/mp4");
    // The headers are compared as a list, so they must keep the order in which the event names
    // them.
    EXPECT_EQ(media.requestHeaders,
              (HeaderList{{"Referer", "https://h/page"}, {"Range", "bytes=0-"}}));

    // Parsing again replaces the first event in the same document. This one has no response part,
    // as when a request is paused before it is sent, so the stage has no content type to give and
    // the MIME type stays empty.
    params.Parse(R"({"requestId":"interception-job-4.0","resourceType":"Media",
        "request":{"url":"https://h/v.mp4","headers":{}}})");
    const auto early = MediaRequestOf(ReadPausedRequest(params));
    EXPECT_EQ(early.resourceType, "Media");
    EXPECT_EQ(early.mimeType, "");
    EXPECT_TRUE(early.requestHeaders.empty());
}

}  // namespace
}  // namespace corvane::browser::detail
