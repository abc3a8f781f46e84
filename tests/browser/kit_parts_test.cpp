// The kit's parts that need no browser: message framing, load tracking, Chromium's
// command line and the interception bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/detail/chromium_launch.h"
#include "browser/detail/intercept_registry.h"
#include "browser/detail/json_repair.h"
#include "browser/detail/message_splitter.h"
#include "browser/detail/page_load_state.h"

namespace corvane::browser::detail {
namespace {

// Feeds each case's reads to one splitter and compares the messages cut out and the number of
// bytes left over.
TEST(MessageSplitterTest, CutsAtEveryNulWhereverTheReadsEnd) {
    struct Case {
        std::vector<std::string> reads;
        std::vector<std::string> messages;
        std::size_t pending;
    };
    // The length is given because the constructor would otherwise stop at the first NUL. Each
    // object has 7 characters and a NUL, so two make 16.
    const std::string two("{\"a\":1}\0{\"b\":2}\0", 16);
    // In the third case the first read leaves {"par, 5 bytes, and the second adds 5 more without a
    // NUL, so 10 stay pending. Two NULs in a row give two empty messages.
    const Case cases[] = {
        {{two}, {"{\"a\":1}", "{\"b\":2}"}, 0},
        {{"{\"a\"", ":1}", std::string("\0", 1)}, {"{\"a\":1}"}, 0},
        {{std::string("{}\0{\"par", 8), "tial\""}, {"{}"}, 10},
        {{std::string("\0\0", 2)}, {"", ""}, 0},
        {{""}, {}, 0},
    };
    for (const auto& c : cases) {
        MessageSplitter splitter;
        std::vector<std::string> got;
        for (const auto& read : c.reads) {
            // The splitter is kept across the reads of a case, so a message begun in one read can
            // be completed by the next.
            auto messages = splitter.Feed(read);
            got.insert(got.end(), messages.begin(), messages.end());
        }
        EXPECT_EQ(got, c.messages);
        EXPECT_EQ(splitter.Pending(), c.pending);
    }
}

TEST(JsonRepairTest, ReplacesOnlyLoneSurrogateEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {R"({"v":"cut \uD83D emoji"})", R"({"v":"cut \uFFFD emoji"})"},
        {R"({"v":"\uDE00 low first"})", R"({"v":"\uFFFD low first"})"},
        {R"({"v":"end \ud83d"})", R"({"v":"end \uFFFD"})"},
        {R"({"v":"\uD83D\uD83D\uDE00"})", R"({"v":"\uFFFD\uD83D\uDE00"})"},
        {R"({"v":"pair \uD83D\uDE00 kept"})", R"({"v":"pair \uD83D\uDE00 kept"})"},
        {R"({"v":"escaped \\uD83D backslash"})", R"({"v":"escaped \\uD83D backslash"})"},
        {R"({"v":"\u00e9 \n \" plain"})", R"({"v":"\u00e9 \n \" plain"})"},
    };
    for (const auto& c : cases) {
        // Works on a copy because the function edits its argument in place.
        std::string text = c.in;
        // The return value tells whether anything was replaced, so it must be true exactly where
        // the expected text differs from the input.
        EXPECT_EQ(ReplaceLoneSurrogateEscapes(text), c.in != c.out) << c.in;
        EXPECT_EQ(text, c.out);
    }
}

// Plays browser events into a fresh state and checks whether the page then counts as loaded.
TEST(PageLoadStateTest, FollowsNavigationsAndTheMainFrame) {
    enum Step { kSent, kAnswered, kStarted, kStopped, kCrashed };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool loaded;
    };
    // A page is loaded when no sent navigation lacks its answer and the main frame is not loading.
    // With two sent and one answered, one is still open, so the stop alone is not enough. An
    // answer without a send must not upset the count, and a crash clears both conditions, as
    // nothing more will arrive.
    const Case cases[] = {
        {"fresh page", {}, true},
        {"sent, no answer yet", {kSent}, false},
        {"answered, document still loading", {kSent, kStarted, kAnswered}, false},
        {"loaded", {kSent, kStarted, kAnswered, kStopped}, true},
        {"stop seen before the answer", {kSent, kStarted, kStopped}, false},
        {"stop then answer", {kSent, kStarted, kStopped, kAnswered}, true},
        {"two navigations, one answered", {kSent, kSent, kStarted, kAnswered, kStopped}, false},
        {"page's own navigation", {kStarted}, false},
        {"same-document navigation", {kSent, kAnswered}, true},
        {"answer without a send", {kAnswered}, true},
        {"crash ends everything", {kSent, kStarted, kCrashed}, true},
    };
    for (const auto& c : cases) {
        // Puts the case's name into the failure message.
        SCOPED_TRACE(c.name);
        PageLoadState state;
        for (const auto step : c.steps) {
            switch (step) {
                case kSent:
                    state.NavigationSent();
                    break;
                case kAnswered:
                    state.NavigationAnswered();
                    break;
                case kStarted:
                    state.MainFrameStartedLoading();
                    break;
                case kStopped:
                    state.MainFrameStoppedLoading();
                    break;
                case kCrashed:
                    state.Crashed();
                    break;
            }
        }
        EXPECT_EQ(state.Loaded(), c.loaded);
    }
}

// Compares whole arguments, so a switch with a value must be given together with it, as in
// "--window-size=752,480".
bool Has(const std::vector<std::string>& arguments, const std::string& argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

TEST(ChromiumLaunchTest, ArgumentsFollowTheOptionsAndTheUser) {
    BrowserStartOptions options;
    options.profileFolder = "/run/huancun/vesko100";
    options.extraSwitches = {"--lang=zh-CN", "--proxy-server=127.0.0.1:9"};

    // The last argument says first whether the process runs as root and then whether there is a
    // display: here not root, with a display.
    const auto visible = ChromiumArguments("/usr/bin/chromium", options, {false, true});
    // The program comes first, as argv[0] does, and the page to open comes last.
    EXPECT_EQ(visible.front(), "/usr/bin/chromium");
    EXPECT_EQ(visible.back(), "about:blank");
    for (const char* required :
         {"--remote-debugging-pipe", "--user-data-dir=/run/huancun/vesko100", "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync",
          "--disable-default-apps", "--no-default-browser-check", "--disable-quic",
          "--window-size=752,480", "--window-position=1,1", "--lang=zh-CN",
          "--proxy-server=127.0.0.1:9"}) {
        EXPECT_TRUE(Has(visible, required)) << required;
    }
    EXPECT_FALSE(Has(visible, "--headless"));
    EXPECT_FALSE(Has(visible, "--disable-gpu"));
    EXPECT_FALSE(Has(visible, "--no-sandbox"));
    EXPECT_FALSE(Has(visible, "--remote-debugging-port"));
    // The caller's switches come after the kit's, so they win where both set one.
    const auto position = [&](const std::string& a) {
        // The index in the list. An absent argument would give the list's size, but both that are
        // compared below were found by the loop above.
        return std::find(visible.begin(), visible.end(), a) - visible.begin();
    };
    EXPECT_LT(position("--disable-quic"), position("--lang=zh-CN"));

    options.headless = true;
    // Root brings in --no-sandbox, since Chromium will not start as root with its sandbox on.
    // Headless mode brings in --disable-gpu.
    const auto headlessAsRoot = ChromiumArguments("/usr/bin/chromium", options, {true, false});
    EXPECT_TRUE(Has(headlessAsRoot, "--headless"));
    EXPECT_TRUE(Has(headlessAsRoot, "--disable-gpu"));
    EXPECT_TRUE(Has(headlessAsRoot, "--no-sandbox"));

    // Switched off again so that the --headless below can only come from embedded. An embedded
    // browser has no window of its own to place, so the size and position switches go away.
    options.headless = false;
    options.embedded = true;
    const auto embedded = ChromiumArguments("/usr/bin/chromium", options, {false, true});
    EXPECT_TRUE(Has(embedded, "--headless"));
    EXPECT_FALSE(Has(embedded, "--window-size=752,480"));
    EXPECT_FALSE(Has(embedded, "--window-position=1,1"));
}

TEST(ChromiumLaunchTest, RefusesStartsThatCannotWork) {
    BrowserStartOptions options;
    options.profileFolder = "/tmp/profile";
    const LaunchEnvironment noDisplay{false, false};
    const LaunchEnvironment display{false, true};

    // CheckLaunchable returns the reason for a refusal, or an empty string if the start may go
    // ahead. Here the text must also name the cause.
    EXPECT_NE(CheckLaunchable("/nonexistent/chromium", options, display).find("not found"),
              std::string::npos);
    EXPECT_NE(CheckLaunchable("/tmp", options, display), "");  // a folder is no program
    EXPECT_NE(CheckLaunchable("", options, display), "");
    // /bin/sh serves as a program that exists, so the check of the path passes and the display
    // decides.
    EXPECT_NE(CheckLaunchable("/bin/sh", options, noDisplay).find("no display"), std::string::npos);
    EXPECT_EQ(CheckLaunchable("/bin/sh", options, display), "");
    // Without a window no display is needed; the same holds for embedded below.
    options.headless = true;
    EXPECT_EQ(CheckLaunchable("/bin/sh", options, noDisplay), "");
    options.headless = false;
    options.embedded = true;
    EXPECT_EQ(CheckLaunchable("/bin/sh", options, noDisplay), "");
    // The program and the display are both fine here, so the empty profile folder is the only
    // ground for refusal.
    options.profileFolder.clear();
    EXPECT_NE(CheckLaunchable("/bin/sh", options, display), "");
}

TEST(InterceptRegistryTest, KeepsOnePatternListForEveryPage) {
    InterceptRegistry registry;
    EXPECT_TRUE(registry.AddPattern({"https://h/api/a?to_user_id=?*", "Response"}));
    // Adding the same pattern again succeeds but is stored once, so three accepted calls leave two
    // patterns.
    EXPECT_TRUE(registry.AddPattern({"https://h/api/a?to_user_id=?*", "Response"}));
    EXPECT_TRUE(registry.AddPattern({"https://h/api/b*", "Request"}));
    EXPECT_FALSE(registry.AddPattern({"", "Response"}));
    // The stage is matched with its case: "response" is refused where "Response" is accepted.
    EXPECT_FALSE(registry.AddPattern({"https://h/*", "response"}));
    ASSERT_EQ(registry.Patterns().size(), 2u);

    // URL and stage together identify a pattern. This one was added for "Request", so asking for
    // "Response" removes nothing.
    EXPECT_FALSE(registry.RemovePattern({"https://h/api/b*", "Response"}));
    EXPECT_TRUE(registry.RemovePattern({"https://h/api/b*", "Request"}));
    EXPECT_EQ(
        registry.Patterns(),
        (std::vector<InterceptRegistry::Pattern>{{"https://h/api/a?to_user_id=?*", "Response"}}));
}

TEST(InterceptRegistryTest, HandlersOfThePageComeBeforeTheEveryPageHandler) {
    InterceptRegistry registry;
    std::vector<std::string> calls;
    auto handler = [&calls](const char* name) {
        return [&calls, name](SessionId, const std::string&) { calls.emplace_back(name); };
    };
    // Set before the handlers of page 7, yet it must come after them in the list.
    registry.SetHandler(0, handler("every"));
    registry.SetHandler(7, handler("seven-old"));
    registry.SetHandler(7, handler("seven"));

    for (const auto& h : registry.HandlersFor(7))
        h(7, "");
    for (const auto& h : registry.HandlersFor(8))
        h(8, "");
    // Page 7 gives "seven" and "every", page 8 only "every". "seven-old" is missing because a
    // second SetHandler for a session replaces the first.
    EXPECT_EQ(calls, (std::vector<std::string>{"seven", "every", "every"}));

    // An empty function removes the every-page handler. Both this and the drop are needed before
    // page 7 has no handlers left.
    registry.SetHandler(0, {});
    registry.DropSession(7);
    EXPECT_TRUE(registry.HandlersFor(7).empty());
}

TEST(InterceptRegistryTest, OnlyTheFirstAnswerToAPausedRequestCounts) {
    InterceptRegistry registry;
    // A request is known by its session together with its id.
    const InterceptRegistry::Key key{3, "interception-job-1.0"};
    // Untracked requests are left to the browser to judge.
    EXPECT_TRUE(registry.ClaimAnswer(key));
    // Unlike ClaimAnswer, this one refuses a request that is not tracked.
    EXPECT_FALSE(registry.ClaimUnanswered(key));

    registry.Track(key, {});
    registry.StoreBody(key, "e30=");
    EXPECT_EQ(registry.Find(key)->bodyBase64, "e30=");
    EXPECT_TRUE(registry.ClaimAnswer(key));
    // The first claim settles the request, so both kinds of claim fail from here on.
    EXPECT_FALSE(registry.ClaimAnswer(key));
    EXPECT_FALSE(registry.ClaimUnanswered(key));

    const InterceptRegistry::Key other{3, "interception-job-2.0"};
    registry.Track(other, {});
    // The other way round: once the request is claimed as unanswered, a handler's late answer is
    // refused.
    EXPECT_TRUE(registry.ClaimUnanswered(other));
    EXPECT_FALSE(registry.ClaimAnswer(other));

    // Forgets the session's requests whichever way they were settled, so neither key is found
    // afterwards.
    registry.DropSession(3);
    EXPECT_FALSE(registry.Find(key).has_value());
    EXPECT_FALSE(registry.Find(other).has_value());
}

}  // namespace
}  // namespace corvane::browser::detail
