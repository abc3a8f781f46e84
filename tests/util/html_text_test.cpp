/*
 * Checks a hand-written HTML stripper against the regular expression whose behaviour it has to
 * match. Both remove script and style blocks, tags and short entities, and keep the rest. A table
 * fixes the expected text for both, then random mixes of fragments compare them with each other.
 * The huge inputs go to the stripper alone, because the expression would backtrack over them for
 * too long.
 */
#include "util/html_text.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/regex_object.h"

namespace corvane::util {
namespace {

// The order of the alternatives matters: with the plain tag first, "<script>" would go as a tag
// and the script's code would stay in the text. The lazy "*?" ends a block at its first closing
// tag, while the greedy "{1,8}" carries an entity to the last ";" it can reach.
constexpr const char* kHtmlPattern =
    "<script[\\s\\S]*?</script>|<style[\\s\\S]*?</style>|<[^>]+>|&.{1,8};";

// Replace without an argument puts nothing in place of the matches, which removes them.
std::string StripWithRegex(const std::string& html) {
    RegexObject regex;
    EXPECT_TRUE(regex.Create(kHtmlPattern, html));
    return regex.Replace();
}

TEST(StripHtml, Cases) {
    struct Case {
        const char* name;
        std::string html, expected;
    };
    // In "x < y and y > z" the part from "<" to ">" counts as a tag, and the blanks on either side
    // of it remain. In "&nbsp;x&amp;&#20013;" the next ";" is more than eight characters away from
    // each "&", so the entities go one by one and "x" survives.
    const std::vector<Case> cases = {
        {"tags", "<p class=\"t\">Hello <b>you</b></p>", "Hello you"},
        {"title span", "<span class=\"hl\">王者</span>荣耀", "王者荣耀"},
        {"script block with tags inside", "a<script>var s = '<b>';\n</script>b", "ab"},
        {"style block, any case", "<STYLE>p{}</sTyLe>x", "x"},
        {"script block, first closing wins", "<script>1</script>2</script>3", "23"},
        {"unclosed script is just a tag", "<script src=x>var a", "var a"},
        {"entities", "&nbsp;x&amp;&#20013;", "x"},
        {"entity of nine characters stays", "&abcdefghi;", "&abcdefghi;"},
        {"entity takes the last ; within reach", "a&b;c&d;e", "ae"},
        {"entity does not cross a line end", "&a\n;", "&a\n;"},
        {"entity counts characters", "&中文中文中文中文;x", "x"},
        {"empty entity stays", "&;", "&;"},
        {"tag across lines", "<a\nhref=x>y", "y"},
        {"lone angle brackets stay", "x < y and y > z", "x  z"},
        {"unclosed angle bracket stays", "x < y", "x < y"},
        {"empty tag stays", "a<>b", "a<>b"},
        {"empty text", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripHtml(c.html), c.expected);
        EXPECT_EQ(StripWithRegex(c.html), c.expected);
    }
}

TEST(StripHtml, RemovesWhatTheRegularExpressionRemoves) {
    // Fragments that provoke every alternative, its failures and its case and line rules.
    const std::vector<std::string> fragments = {
        "<",         ">",     "&",        ";",        "script",  "SCRIPT", "</script>",
        "</SCRIPT>", "style", "</style>", "<script>", "<style ", "a",      "中",
        "文字",      "\n",    "\r\n",     "\u2028",   " ",       "=",      "\"",
        "/",         "\xFF",  "\xE4\xB8", "&nbsp;",   "<br/>",
    };
    std::mt19937 random(2024);
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 3000; ++round) {
        std::string html;
        for (int n = length(random); n > 0; --n) {
            html += fragments[pick(random)];
        }
        ASSERT_EQ(StripHtml(html), StripWithRegex(html)) << "input: " << html;
    }
}

TEST(StripHtml, HugeAndUnclosedInputIsLinear) {
    // Each of these makes a backtracking engine search to the end again from every mark.
    const std::size_t size = 10 * 1024 * 1024;
    // Without a closing tag no block matches, so each "<script>" goes as a plain tag and nothing
    // is left. The "<script x" text below has no ">" at all and stays whole.
    std::string unclosedScripts;
    while (unclosedScripts.size() < size) {
        unclosedScripts += "<script>";
    }
    EXPECT_EQ(StripHtml(unclosedScripts), "");
    const std::string brackets(size, '<');
    EXPECT_EQ(StripHtml(brackets), brackets);
    std::string scriptsAndText;
    while (scriptsAndText.size() < size) {
        scriptsAndText += "<script x";
    }
    EXPECT_EQ(StripHtml(scriptsAndText), scriptsAndText);
    const std::string ampersands(size, '&');
    EXPECT_EQ(StripHtml(ampersands), ampersands);
}

TEST(StripHtml, BrokenBytesBecomeReplacementCharacters) {
    EXPECT_EQ(StripHtml("<b>\xFF</b>x"), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace corvane::util
