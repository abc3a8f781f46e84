// The kit's page bookkeeping without a browser: which pages exist, how the browser's
// names map to the kit's session numbers, and which page is active after each step.
#include "browser/detail/page_registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace corvane::browser::detail {
namespace {

// Each value stands for one PageRegistry call; Apply makes the call, and the small builders below
// fill in the fields it needs.
enum class Op { kAdd, kAttach, kReady, kActivate, kDetach, kLose, kRemove };

// One call on the registry, what it answers as a number, and the browser's active page
// right after it.
struct Step {
    // Decides which of the other fields Apply reads; the builders leave the unused ones empty or
    // 0.
    Op op;
    // Used in every step, because the test asks for this browser's active page afterwards. For
    // kReady and kActivate the call itself takes just the session, so here the field selects whose
    // active page is checked.
    BrowserId browser;
    // Apply also derives the target id from it: "A" attaches with the target "target-A".
    std::string cdp;    // kAttach, kDetach
    SessionId session;  // kReady, kActivate
    // A plain int so that one column can hold session numbers, a bool as 1 or 0, and the MarkReady
    // codes below.
    int answer;
    // 0 when the browser has no active page, which is also what an unknown or lost browser gives.
    SessionId active;
};

// Answers of MarkReady and LoseBrowser when there is nothing to answer.
constexpr int kNothing = -1;
// MarkReady's answers.
constexpr int kLaterPage = 0;
// Given to the page that gets ready first, which need not be the first attached. It is given once
// per browser: if page 1 was ready and has closed, page 2 getting ready still answers kLaterPage.
constexpr int kFirstPage = 1;

// Expects no active page afterwards, so it fits a browser that is new to the registry.
Step Add(BrowserId browser) {
    return {Op::kAdd, browser, "", 0, 0, 0};
}
// An answer of 0 means the page was refused. Attaching does not change the active page, so
// `active` repeats the value from before the step.
Step Attach(BrowserId browser, const char* cdp, SessionId answer, SessionId active) {
    return {Op::kAttach, browser, cdp, 0, answer, active};
}
// The answer is one of kNothing, kLaterPage and kFirstPage; kNothing is for a session whose page
// is gone.
Step Ready(BrowserId browser, SessionId session, int answer, SessionId active) {
    return {Op::kReady, browser, "", session, answer, active};
}
// The bool becomes 1 or 0, the same mapping Apply uses for the real answer.
Step Activate(BrowserId browser, SessionId session, bool answer, SessionId active) {
    return {Op::kActivate, browser, "", session, answer ? 1 : 0, active};
}
// The answer is the session number of the page that closed, or 0 when the name matched no page of
// this browser.
Step Detach(BrowserId browser, const char* cdp, SessionId answer, SessionId active) {
    return {Op::kDetach, browser, cdp, 0, answer, active};
}
// A lost browser has no active page; the answer is the page that was active.
Step Lose(BrowserId browser, int answer) {
    // An answer of 0 and one of kNothing differ: 0 is a browser that was lost now but had no
    // active page, kNothing is one that is unknown or already lost.
    return {Op::kLose, browser, "", 0, answer, 0};
}
// RemoveBrowser has no answer to check, so the step's weight is on the steps after it.
Step Remove(BrowserId browser) {
    return {Op::kRemove, browser, "", 0, 0, 0};
}

// Makes the one call the step describes and turns its result into the int that Step::answer is
// compared with. Calls without a result give 0, matching Add and Remove.
int Apply(PageRegistry& registry, const Step& step) {
    switch (step.op) {
        case Op::kAdd:
            registry.AddBrowser(step.browser);
            return 0;
        case Op::kAttach:
            return registry.Attach(step.browser, step.cdp, "target-" + step.cdp);
        case Op::kReady: {
            const auto first = registry.MarkReady(step.session);
            // An empty optional has to be sorted out before it is read: empty gives -1, true gives
            // 1, false gives 0.
            return !first ? kNothing : *first ? kFirstPage : kLaterPage;
        }
        case Op::kActivate:
            return registry.Activate(step.session) ? 1 : 0;
        case Op::kDetach:
            return registry.Detach(step.browser, step.cdp);
        case Op::kLose: {
            // The optional tells "nothing to lose" from "lost with no active page"; reading
            // `active` without the check would blur -1 and 0.
            const auto lost = registry.LoseBrowser(step.browser);
            return lost ? lost->active : kNothing;
        }
        case Op::kRemove:
            registry.RemoveBrowser(step.browser);
            return 0;
    }
    // Every Op returns inside the switch; this keeps a return value on the path the compiler still
    // sees after it.
    return 0;
}

// Runs each list of steps against the registry and checks both the answer and the active page
// after every single step, so a wrong state shows at the step that caused it and not just at the
// end.
TEST(PageRegistryTest, ChoosesTheActivePageStepByStep) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Session numbers are written out, counting from 1 in each case. In the "newest ready page"
    // case, pages 1, 2 and 3 attach and get ready in the order 1, 3, 2, so 2 is active; closing it
    // hands over to 3, the highest number left that is ready. The next case gets ready in the
    // order 2, 1, 3; closing 3 hands over to 2, although 1 got ready later. Refused attaches use
    // up no number: after one answers 0, the next accepted page is still 1.
    const Case cases[] = {
        {"the first page is active once it is ready",
         {Add(7), Attach(7, "A", 1, 0), Ready(7, 1, kFirstPage, 1)}},
        {"a popup takes over when it is ready, not when it attaches",
         {Add(7), Attach(7, "A", 1, 0), Ready(7, 1, kFirstPage, 1), Attach(7, "B", 2, 1),
          Ready(7, 2, kLaterPage, 2)}},
        {"closing a page that is not active keeps the active one",
         {Add(7), Attach(7, "A", 1, 0), Ready(7, 1, kFirstPage, 1), Attach(7, "B", 2, 1),
          Ready(7, 2, kLaterPage, 2), Detach(7, "A", 1, 2)}},
        {"when the active page closes the newest ready page takes over",
         {Add(7), Attach(7, "A", 1, 0), Attach(7, "B", 2, 0), Attach(7, "C", 3, 0),
          Ready(7, 1, kFirstPage, 1), Ready(7, 3, kLaterPage, 3), Ready(7, 2, kLaterPage, 2),
          Detach(7, "B", 2, 3)}},
        {"the newest by attaching, not by getting ready",
         {Add(7), Attach(7, "A", 1, 0), Attach(7, "B", 2, 0), Attach(7, "C", 3, 0),
          Ready(7, 2, kFirstPage, 2), Ready(7, 1, kLaterPage, 1), Ready(7, 3, kLaterPage, 3),
          Detach(7, "C", 3, 2)}},
        {"a page not yet ready never takes over",
         {Add(7), Attach(7, "A", 1, 0), Ready(7, 1, kFirstPage, 1), Attach(7, "B", 2, 1),
          Detach(7, "A", 1, 0), Ready(7, 2, kLaterPage, 2)}},
        {"the last page closing leaves no active page",
         {Add(7), Attach(7, "A", 1, 0), Ready(7, 1, kFirstPage, 1), Detach(7, "A", 1, 0)}},
        {"the program may activate a page that is not ready yet",
         {Add(7), Attach(7, "A", 1, 0), Ready(7, 1, kFirstPage, 1), Attach(7, "B", 2, 1),
          Activate(7, 2, true, 2), Detach(7, "B", 2, 1)}},
        {"activating a page that is gone changes nothing",
         {Add(7), Attach(7, "A", 1, 0), Ready(7, 1, kFirstPage, 1), Activate(7, 5, false, 1)}},
        {"an unknown name or another browser's page closes nothing",
         {Add(7), Add(9), Attach(7, "A", 1, 0), Ready(7, 1, kFirstPage, 1), Detach(9, "A", 0, 0),
          Detach(7, "Z", 0, 1), Detach(7, "", 0, 1)}},
        {"a page of an unknown browser gets no number and uses none up",
         {Attach(5, "A", 0, 0), Add(7), Attach(7, "A", 1, 0)}},
        {"numbers go on across browsers and are never given out twice",
         {Add(7), Add(9), Attach(7, "A", 1, 0), Attach(9, "A", 2, 0), Detach(7, "A", 1, 0),
          Attach(7, "A", 3, 0), Ready(9, 2, kFirstPage, 2), Ready(7, 3, kFirstPage, 3)}},
        {"each browser has its own first page and its own active page",
         {Add(7), Add(9), Attach(7, "A", 1, 0), Attach(9, "A", 2, 0), Ready(7, 1, kFirstPage, 1),
          Ready(9, 2, kFirstPage, 2), Detach(9, "A", 2, 0), Detach(7, "A", 1, 0)}},
        {"a lost browser reports its active page and keeps no page",
         {Add(7), Attach(7, "A", 1, 0), Attach(7, "B", 2, 0), Ready(7, 1, kFirstPage, 1),
          Ready(7, 2, kLaterPage, 2), Activate(7, 1, true, 1), Lose(7, 1), Ready(7, 2, kNothing, 0),
          Activate(7, 1, false, 0), Detach(7, "A", 0, 0), Lose(7, kNothing)}},
        {"a browser lost before any page was ready reports none",
         {Add(7), Attach(7, "A", 1, 0), Lose(7, 0)}},
        {"losing another browser leaves this one's pages",
         {Add(7), Add(9), Attach(7, "A", 1, 0), Attach(9, "A", 2, 0), Ready(7, 1, kFirstPage, 1),
          Ready(9, 2, kFirstPage, 2), Lose(9, 2), Detach(7, "A", 1, 0)}},
        {"a lost browser takes no pages, so none is left behind when it is removed",
         {Add(7), Lose(7, 0), Attach(7, "A", 0, 0), Remove(7), Add(7), Attach(7, "A", 1, 0)}},
        {"a process id used again after removal is a new browser",
         {Add(7), Attach(7, "A", 1, 0), Ready(7, 1, kFirstPage, 1), Lose(7, 1), Remove(7), Add(7),
          Attach(7, "A", 2, 0), Ready(7, 2, kFirstPage, 2)}},
        {"a removed browser takes no pages",
         {Add(7), Lose(7, 0), Remove(7), Attach(7, "A", 0, 0), Lose(7, kNothing)}},
        {"an unknown browser is never lost", {Lose(7, kNothing), Remove(7)}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure, which would otherwise point at the shared EXPECT lines
        // below.
        SCOPED_TRACE(c.name);
        // A new registry for each case, since the expected numbers start again at 1.
        PageRegistry registry;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Counted from 1, so "step 3" is the third entry in the case's list.
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const auto& step = c.steps[i];
            // The call must come before the check of the active page, which looks at the state it
            // leaves. Both are EXPECT, so later steps still run; after a first failure they may
            // fail as a consequence, so read the earliest one.
            EXPECT_EQ(Apply(registry, step), step.answer);
            EXPECT_EQ(registry.Active(step.browser), step.active);
        }
    }
}

// Real DevTools session names are 32 hexadecimal digits and often differ only at the
// end; a browser is named by its process id, which may be any positive 32-bit number.
TEST(PageRegistryTest, LooksPagesUpByBrowserAndName) {
    // The two ends of the range of process ids, so that a lookup which dropped or mixed up bits of
    // the id would show.
    constexpr BrowserId kHigh = INT32_MAX;
    constexpr BrowserId kLow = 1;
    const std::string first = "3E1B2F8A9C0D4E5F6A7B8C9D0E1F2A3B";
    // Differs from `first` in the last digit alone, B against C.
    const std::string second = "3E1B2F8A9C0D4E5F6A7B8C9D0E1F2A3C";
    PageRegistry registry;
    registry.AddBrowser(kHigh);
    registry.AddBrowser(kLow);
    const auto a = registry.Attach(kHigh, first, "T-A");
    const auto b = registry.Attach(kHigh, second, "T-B");
    // The same name as page `a`, under the other browser: the name alone does not identify a page.
    const auto c = registry.Attach(kLow, first, "T-C");
    // Fatal checks, because the rest relies on them: 0 is the answer for no page, and `c` must be
    // the highest number for `c + 1` to be unused below.
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    ASSERT_GT(c, b);

    struct Lookup {
        BrowserId browser;
        std::string cdp;
        SessionId session;
    };
    // Three hits, then near misses that must give 0: a name known to the other browser alone, a
    // name cut to 31 digits, an empty name, and a browser that was not added.
    const Lookup lookups[] = {
        {kHigh, first, a},
        {kHigh, second, b},
        {kLow, first, c},
        {kLow, second, 0},
        {kHigh, first.substr(0, 31), 0},
        {kHigh, "", 0},
        {42, first, 0},
    };
    for (const auto& l : lookups) {
        EXPECT_EQ(registry.SessionOf(l.browser, l.cdp), l.session) << l.browser << " " << l.cdp;
    }

    // The way back, from a session number to the browser, name and target it was attached with.
    struct Page {
        SessionId session;
        BrowserId browser;
        std::string cdp;
        std::string target;
    };
    const Page pages[] = {
        {a, kHigh, first, "T-A"},
        {b, kHigh, second, "T-B"},
        {c, kLow, first, "T-C"},
    };
    for (const auto& p : pages) {
        EXPECT_EQ(registry.BrowserOf(p.session), p.browser);
        // Looks the page up through a const registry, as a reader that may not change the page
        // would.
        const auto* page = std::as_const(registry).Find(p.session);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->browser, p.browser);
        EXPECT_EQ(page->cdpSession, p.cdp);
        EXPECT_EQ(page->targetId, p.target);
    }
    // 0 is no page's number, so it must lead to no browser.
    EXPECT_EQ(registry.BrowserOf(0), 0);
    EXPECT_EQ(registry.Find(c + 1), nullptr);

    const auto lost = registry.LoseBrowser(kHigh);
    ASSERT_TRUE(lost.has_value());
    // Compared as an ordered list: the lost pages come in the order they attached. Neither was
    // marked ready, so unready pages are reported too.
    EXPECT_EQ(lost->pages, (std::vector<SessionId>{a, b}));
    EXPECT_EQ(registry.Find(a), nullptr);
    EXPECT_EQ(registry.BrowserOf(b), 0);
    EXPECT_EQ(registry.SessionOf(kHigh, first), 0);
    EXPECT_EQ(registry.SessionOf(kLow, first), c);
    EXPECT_FALSE(registry.Connected(kHigh));
    // Losing a browser and removing it are two steps: once lost it is no longer connected, but it
    // stays known until RemoveBrowser.
    EXPECT_TRUE(registry.Knows(kHigh));
    EXPECT_TRUE(registry.Connected(kLow));
}

// What the kit keeps per page (load state, interception, screencast handler) goes with
// the page: a page that attaches again under the same name starts afresh.
TEST(PageRegistryTest, APageStateGoesWithThePage) {
    PageRegistry registry;
    registry.AddBrowser(7);
    const auto a = registry.Attach(7, "A", "T-A");
    const auto b = registry.Attach(7, "B", "T-B");
    const auto c = registry.Attach(7, "C", "T-C");
    // Page `b` is left untouched, so that the filter below has a page to leave out.
    for (const auto session : {a, c}) {
        auto* page = registry.Find(session);
        ASSERT_NE(page, nullptr);
        page->interceptApplied = true;
        page->load.NavigationSent();
        page->onFrame = [](const ScreencastFrame&) {};
    }
    // The filter handed to Sessions, which answers with the numbers of the pages it accepts.
    const auto intercepted = [](const PageRegistry::Page& page) { return page.interceptApplied; };
    EXPECT_EQ(registry.Sessions(intercepted), (std::vector<SessionId>{a, c}));

    EXPECT_EQ(registry.Detach(7, "A"), a);
    EXPECT_EQ(registry.Sessions(intercepted), (std::vector<SessionId>{c}));
    // Same browser, name and target as page `a`; what must differ is the number and the state.
    const auto again = registry.Attach(7, "A", "T-A");
    const auto* page = registry.Find(again);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(again, a);
    EXPECT_FALSE(page->interceptApplied);
    EXPECT_FALSE(page->ready);
    // A page for which no navigation was sent counts as loaded, so this is the fresh value.
    EXPECT_TRUE(page->load.Loaded());
    EXPECT_FALSE(page->onFrame);
    EXPECT_EQ(registry.Sessions(intercepted), (std::vector<SessionId>{c}));
    // The page that attached again comes last, behind `b` and `c`: the order follows the
    // attaching, not the name.
    EXPECT_EQ(registry.Sessions([](const PageRegistry::Page&) { return true; }),
              (std::vector<SessionId>{b, c, again}));
}

}  // namespace
}  // namespace corvane::browser::detail
