/*
 * Runs the page calls against pages of a local test site in a real headless browser and compares
 * their answers with the known content. Most tests bring a page to its loaded state first, then
 * read or change it through the session they share. Tests about loading itself start the
 * navigation directly, since the state before the load is what they look at. The last test uses
 * sessions that do not exist and expects each call to answer false, zero or empty.
 */
#include "browser/page_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "browser/browser_kit.h"
#include "tests/support/browser_test_support.h"
#include "util/digest.h"

namespace corvane::browser {
namespace {

using namespace std::chrono_literals;

// One headless browser for every test here; each test loads the page it needs first.
class PageCallsTest : public testing::HeadlessBrowserSuite {
protected:
    // Starts the navigation and waits for it; the empty text means that the load alone is waited
    // for. The function returns void because the ASSERT macros need that.
    void Load(const std::string& path) {
        ASSERT_TRUE(form_forward_url(session_, site_->Url(path)));
        ASSERT_TRUE(form_page_wait_loaded(session_, "", 15s));
    }

    // Reads the first match, as matches count from one. It gives an empty string when nothing
    // matches, so polling callers must cope with that.
    std::string Text(const std::string& selector) {
        return form_dom_gettext(session_, selector, 1);
    }
};

TEST_F(PageCallsTest, NavigationCountsAsLoadingUntilTheNewDocumentHasLoaded) {
    // A loaded document has to be there first, otherwise the "not loaded" answer below could come
    // from having no page at all.
    Load("/plain");
    ASSERT_TRUE(form_forward_url(session_, site_->Url("/slow")));
    // The server holds the answer back: the previous document must not count as loaded.
    EXPECT_FALSE(form_page_isloaded(session_));
    ASSERT_TRUE(form_page_wait_loaded(session_, "", 15s));
    EXPECT_TRUE(form_page_isloaded(session_));
    EXPECT_NE(form_get_html(session_).find("slow page"), std::string::npos);
    EXPECT_EQ(form_get_page_url(session_), site_->Url("/slow"));
}

TEST_F(PageCallsTest, WaitsForTextThatTheScriptAddsAfterTheLoad) {
    // The page's script spells the text in two pieces, so only the added element has it.
    ASSERT_TRUE(form_forward_url(session_, site_->Url("/late")));
    // Returning at the load event would be too early here: the wait has to go on until the text is
    // in the page.
    EXPECT_TRUE(form_page_wait_loaded(session_, "LATE-TEXT", 15s));
    EXPECT_EQ(Text("#late"), "LATE-TEXT");
    // A text that never comes ends the wait at its bound with false.
    EXPECT_FALSE(form_page_wait_loaded(session_, "NEVER-THERE", 700ms));
}

TEST_F(PageCallsTest, HtmlAddressAndDigestFollowTheContent) {
    Load("/plain");
    const auto html = form_get_html(session_);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(html.rfind("<!DOCTYPE html><html>", 0), 0u) << html;
    EXPECT_NE(html.find("plain page"), std::string::npos);
    const auto digest = form_get_page_md5(session_);
    // The digest covers exactly the text that form_get_html returns, so both calls must see the
    // same serialized document.
    EXPECT_EQ(digest, util::Md5Hex(html));

    // The title is part of the serialized document, so changing it alters HTML and digest while
    // the address stays as it was.
    ASSERT_TRUE(form_set_window_title(session_, "Changed"));
    EXPECT_NE(form_get_page_md5(session_), digest);
    EXPECT_NE(form_get_html(session_).find("<title>Changed</title>"), std::string::npos);
    EXPECT_EQ(form_get_page_url(session_), site_->Url("/plain"));

    Load("/dom");
    EXPECT_EQ(form_get_page_url(session_), site_->Url("/dom"));
    EXPECT_EQ(form_get_html(session_).find("plain page"), std::string::npos);
}

TEST_F(PageCallsTest, RefreshLoadsTheDocumentAgain) {
    Load("/plain");
    // The new title lives only in the loaded document. Reading "Plain" at the end therefore proves
    // that the page was fetched again and not merely reported as loaded.
    ASSERT_TRUE(form_set_window_title(session_, "Changed"));
    ASSERT_TRUE(form_refresh(session_));
    // A refresh counts as loading from the moment the call returns, just as a navigation does.
    EXPECT_FALSE(form_page_isloaded(session_));
    ASSERT_TRUE(form_page_wait_loaded(session_, "", 15s));
    EXPECT_EQ(Text("title"), "Plain");
}

TEST_F(PageCallsTest, ScrollsByJumpByWheelAndToAPosition) {
    Load("/tall");
    // The last argument chooses the way: 0 jumps, so the position is exactly 800, while 1 turns
    // the wheel, where only some movement is expected.
    ASSERT_TRUE(form_page_vscroll(session_, 800, 0));
    EXPECT_TRUE(testing::Eventually([&] { return Text("#pos") == "800"; })) << Text("#pos");

    // Far beyond the end of the page, where the browser stops at the last possible position; hence
    // a lower limit and no exact number.
    ASSERT_TRUE(form_page_scroll_pos(session_, 999999));
    // The leading "0" keeps std::stoi from throwing while the text is still empty: "" is read as
    // 0, and "800" as "0800", which is 800 in base ten.
    EXPECT_TRUE(testing::Eventually([&] { return std::stoi("0" + Text("#pos")) > 15000; }))
        << Text("#pos");

    // Back to the top, so that any position above 0 after the wheel step comes from the wheel.
    ASSERT_TRUE(form_page_scroll_pos(session_, 0));
    EXPECT_TRUE(testing::Eventually([&] { return Text("#pos") == "0"; })) << Text("#pos");

    ASSERT_TRUE(form_page_vscroll(session_, 600, 1));
    EXPECT_TRUE(testing::Eventually([&] { return std::stoi("0" + Text("#pos")) > 0; }))
        << Text("#pos");
}

TEST_F(PageCallsTest, ElementQueriesCountMatchesFromOne) {
    Load("/dom");
    EXPECT_EQ(form_dom_count(session_, "li.item"), 3);
    EXPECT_TRUE(form_dom_isexist(session_, "li.item"));
    EXPECT_FALSE(form_dom_isexist(session_, "li.none"));
    EXPECT_EQ(form_dom_count(session_, "li.none"), 0);

    struct Case {
        int match;
        std::string outer;
        std::string text;
    };
    // Zero and negative numbers fall back to the first match, but a number past the third gives
    // empty strings. The outer HTML is the browser's own serialization, so the double quote in the
    // attribute comes back as &quot; and the text of the second item has no tags.
    const Case cases[] = {
        {0, "<li class=\"item\">one</li>", "one"},  // 0 reads the first match
        {1, "<li class=\"item\">one</li>", "one"},
        {2, "<li class=\"item\">two <b>bold</b></li>", "two bold"},
        {3, "<li class=\"item\" data-name=\"a'b&quot;c\">three</li>", "three"},
        {4, "", ""},  // beyond the last
        {-1, "<li class=\"item\">one</li>", "one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match);
        EXPECT_EQ(form_dom_outerhtml(session_, "li.item", c.match), c.outer);
        EXPECT_EQ(form_dom_gettext(session_, "li.item", c.match), c.text);
    }
}

TEST_F(PageCallsTest, SelectorsAreDataNeverScript) {
    Load("/dom");
    // Quotes of both kinds and a backslash reach the selector engine unchanged.
    EXPECT_EQ(form_dom_count(session_, R"(li[data-name="a'b\"c"])"), 1);
    EXPECT_EQ(form_dom_gettext(session_, R"(li[data-name="a'b\"c"])", 1), "three");

    // None of these parses as a selector, the empty one included. The fourth would close a string
    // and set the title if it were pasted into a script, which the title check after the loop
    // would show.
    const char* invalid[] = {"div[", "", ")))", "'); document.title = 'x'; ('", "li:nth-child("};
    for (const char* selector : invalid) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(form_dom_count(session_, selector), 0);
        EXPECT_EQ(form_dom_outerhtml(session_, selector, 1), "");
        EXPECT_EQ(form_dom_gettext(session_, selector, 0), "");
        EXPECT_FALSE(form_dom_isexist(session_, selector));
    }
    EXPECT_EQ(Text("title"), "Dom");
}

TEST_F(PageCallsTest, TextWithALoneSurrogateIsReadWithAReplacementCharacter) {
    Load("/surrogate");
    // UTF-8 has no form for half of a surrogate pair, so it arrives as U+FFFD, the three bytes EF
    // BF BD, and the text around it is kept.
    EXPECT_EQ(Text("#s"), "cut \xEF\xBF\xBD emoji");
    EXPECT_NE(form_get_html(session_).find("cut \xEF\xBF\xBD emoji"), std::string::npos);
}

TEST_F(PageCallsTest, DialogsOfThePageAreAcceptedSoNothingWaitsForThem) {
    ASSERT_TRUE(form_forward_url(session_, site_->Url("/dialogs")));
    // An open dialog holds up the page's script, so one left unanswered would keep the wait going
    // to its bound.
    EXPECT_TRUE(form_page_wait_loaded(session_, "accepted", 15s));
    EXPECT_EQ(Text("#d"), "accepted");
}

TEST_F(PageCallsTest, WindowTitleTakesAnyText) {
    Load("/plain");
    // Written as markup, the closing tag would end the title early; quotes and the backslash would
    // break a script string. All must arrive as plain characters.
    const std::string title = "标题 \"quoted\" </title> \\ end";
    ASSERT_TRUE(form_set_window_title(session_, title));
    EXPECT_EQ(Text("title"), title);
}

TEST_F(PageCallsTest, EvaluationGivesAStringValueAndEmptyForAnythingElse) {
    Load("/plain");
    struct Case {
        const char* expression;
        const char* value;
    };
    // Only a string comes back: 42 gives "" and has to be turned into text by the expression
    // itself. Errors in parsing or running look the same as an empty string. In the second row the
    // replacer turns undefined into null, without which JSON.stringify would leave out "a".
    const Case cases[] = {
        {"'page ' + location.pathname", "page /plain"},
        {"JSON.stringify({a: undefined, b: 1}, (k, v) => v === undefined ? null : v)",
         R"({"a":null,"b":1})"},
        {"42", ""},
        {"({text: 'x'})", ""},
        {"undefined", ""},
        {"(() => { throw new Error('x'); })()", ""},
        {"'unclosed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(form_page_eval_text(session_, c.expression), c.value);
    }
}

TEST_F(PageCallsTest, UnknownSessionsAnswerEmptyAtOnce) {
    for (const SessionId session : {0, 987654}) {
        SCOPED_TRACE(session);
        EXPECT_FALSE(form_forward_url(session, site_->Url("/plain")));
        // With a bound this long, a call that really waited for an unknown session would show as a
        // stall of a minute.
        EXPECT_FALSE(form_page_wait_loaded(session, "", 60s));
        EXPECT_FALSE(form_page_isloaded(session));
        EXPECT_FALSE(form_refresh(session));
        EXPECT_EQ(form_get_page_url(session), "");
        EXPECT_EQ(form_get_html(session), "");
        EXPECT_EQ(form_get_page_md5(session), "");
        EXPECT_FALSE(form_page_vscroll(session, 100, 0));
        EXPECT_FALSE(form_page_scroll_pos(session, 100));
        EXPECT_FALSE(form_set_window_title(session, "x"));
        EXPECT_EQ(form_dom_count(session, "p"), 0);
        EXPECT_EQ(form_dom_outerhtml(session, "p", 1), "");
        EXPECT_EQ(form_dom_gettext(session, "p", 1), "");
        EXPECT_FALSE(form_dom_isexist(session, "p"));
        // The expression is a valid string, so the empty answer can only come from the session.
        EXPECT_EQ(form_page_eval_text(session, "'x'"), "");
    }
}

}  // namespace
}  // namespace corvane::browser
