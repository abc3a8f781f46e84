/*
 * Runs RegexObject through searches and replacements whose expected results follow ECMAScript
 * rules where those differ from PCRE2's own. Create compiles a pattern, searches the subject and
 * returns whether that worked. MatchCount, MatchText, SubMatchText and Replace then read what the
 * latest Create left behind, so a further Create on the same object replaces the older results.
 * The later tests cover damaged and very large subjects, a pattern that backtracks out of control,
 * and agreement between the JIT and the interpreter.
 */
#include "util/regex_object.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/detail/regex_program.h"

namespace corvane::util {
namespace {

// A 6 and 18 more digits, 19 characters in total, with no boundary on either side, so it also
// matches inside a longer run of digits.
constexpr const char* kVideoId = "6[0-9]{18}";
// The optional [^\w] takes a quote mark before the value, and group 1 then stops at the first
// character that is neither a word character nor a hyphen. The dot cannot cross a line end, so the
// tag's start and its charset must share a line.
constexpr const char* kCharset = "<meta.+?charset=[^\\w]?([-\\w]+)";
// Removes a CR that opens a line or an LF that another line end or the end of the text follows. It
// relies on multi-line anchors that treat CR and LF as separate line ends.
constexpr const char* kEmptyLines = "(?:^\r|\n$)";

// Create reports whether the pattern could be run, not whether something was found. Callers have
// to look at MatchCount or the text to tell the two apart.
TEST(RegexObject, ValidPatternWithoutMatchStillSucceeds) {
    RegexObject regex;
    EXPECT_TRUE(regex.Create(kVideoId, "abc"));
    EXPECT_EQ(regex.MatchText(1), "");
    EXPECT_EQ(regex.MatchCount(), 0);
}

// In the first subject the trailing 61234 is too short to count. The last one has 20 digits, and
// the match starts at the second because nothing anchors the pattern.
TEST(RegexObject, VideoIdentifier) {
    RegexObject regex;
    ASSERT_TRUE(regex.Create(kVideoId, "https://host/video/6912345678901234567/?x=61234"));
    EXPECT_EQ(regex.MatchText(1), "6912345678901234567");
    ASSERT_TRUE(regex.Create(kVideoId, "7912345678901234567"));
    EXPECT_EQ(regex.MatchText(1), "");
    ASSERT_TRUE(regex.Create(kVideoId, "16912345678901234567"));
    EXPECT_EQ(regex.MatchText(1), "6912345678901234567");
}

TEST(RegexObject, InvalidPatternsFailAndReadEmpty) {
    for (const char* pattern : {"(", "[a", "a{2,1}", "\\", "(?<", "a)", "\xFF"}) {
        SCOPED_TRACE(pattern);
        RegexObject regex;
        // A successful run comes first so that the object holds a match. The empty reads below
        // then prove that a failed Create drops the earlier result instead of leaving it readable.
        ASSERT_TRUE(regex.Create("a", "a"));
        EXPECT_FALSE(regex.Create(pattern, "a(b"));
        EXPECT_EQ(regex.MatchText(1), "");
        EXPECT_EQ(regex.SubMatchText(1, 1), "");
        EXPECT_EQ(regex.Replace("x"), "");
        EXPECT_EQ(regex.MatchCount(), 0);
    }
}

// The third argument of Create asks for case to be respected; left out, <META finds <meta.
TEST(RegexObject, CaseInsensitiveUnlessAsked) {
    RegexObject regex;
    ASSERT_TRUE(regex.Create("<META", "<head><meta charset=x>"));
    EXPECT_EQ(regex.MatchText(1), "<meta");
    ASSERT_TRUE(regex.Create("<META", "<head><meta charset=x>", true));
    EXPECT_EQ(regex.MatchText(1), "");
}

TEST(RegexObject, CharsetOfAMetaTag) {
    struct Case {
        const char* name;
        std::string page, expected;
    };
    // In the first case [^\w]? matches nothing because "u" is a word character; in the second it
    // takes the quote before GBK. In the last case the search from the first tag stops at the LF,
    // and the second tag gives the match.
    const std::vector<Case> cases = {
        {"content type",
         "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>",
         "utf-8"},
        {"charset attribute", "<META charset=\"GBK\">", "GBK"},
        {"tag split by LF",
         "<meta http-equiv=\"Content-Type\"\n content=\"text/html; charset=utf-8\">", ""},
        {"tag split by CR LF",
         "<meta http-equiv=\"Content-Type\"\r\n content=\"text/html; charset=gbk\">", ""},
        {"tag split by CR",
         "<meta http-equiv=\"Content-Type\"\r content=\"text/html; charset=gbk\">", ""},
        {"tag split by U+2028", "<meta x\u2028 charset=gbk>", ""},
        {"a later meta on one line", "<meta a>\n<meta charset=big5>", "big5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexObject regex;
        ASSERT_TRUE(regex.Create(kCharset, c.page));
        EXPECT_EQ(regex.SubMatchText(1, 1), c.expected);
    }
}

// CR, LF, U+2028 and U+2029 stop the dot, so the first four candidates fail. A tab passes, and 中
// counts as one character although it takes three bytes.
TEST(RegexObject, DotStopsAtLineEndsOnly) {
    RegexObject regex;
    ASSERT_TRUE(regex.Create("a.b", "a\rb a\nb a\u2028b a\u2029b a中b axb a\tb"));
    ASSERT_EQ(regex.MatchCount(), 3);
    EXPECT_EQ(regex.MatchText(1), "a中b");
    EXPECT_EQ(regex.MatchText(2), "axb");
    EXPECT_EQ(regex.MatchText(3), "a\tb");
}

TEST(RegexObject, LineAnchors) {
    struct Case {
        const char* pattern;
        std::string subject;
        bool multiline;
        int expected;
    };
    // In "a\r\nb" the multi-line "^" matches at offsets 0, 2 and 3 and "$" at 1, 2 and 4, which
    // gives three matches for both. With multi-line off, the anchors hold at the two ends of the
    // subject alone.
    const std::vector<Case> cases = {
        {"^x", "x\nx\r\nx\rx", true, 4},
        {"^x", "x\nx\r\nx", false, 1},
        {"x$", "x\nx\r\nx", true, 3},
        {"x$", "x\n", false, 0},   // "$" is the very end, not before a final line break
        {"^", "a\r\nb", true, 3},  // between CR and LF too
        {"$", "a\r\nb", true, 3},
        {"^$", "", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + (c.multiline ? " multi-line" : " single-line"));
        RegexObject regex;
        ASSERT_TRUE(regex.Create(c.pattern, c.subject, false, c.multiline));
        EXPECT_EQ(regex.MatchCount(), c.expected);
    }
}

TEST(RegexObject, EmptyLinesOfTheAuthorList) {
    struct Case {
        std::string list, expected;
    };
    // In the first list the LF after "a" goes because a CR follows it, and the CR after it goes
    // because it opens a line. The next LF stays, since "b" follows, and the final LF goes because
    // the text ends there. What remains is "a\r\nb\r".
    const std::vector<Case> cases = {
        {"a\r\n\r\nb\r\n", "a\r\nb\r"},
        {"a\r\nb", "a\r\nb"},
        {"a\r\n\r\n\r\nb", "a\r\nb"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        RegexObject regex;
        ASSERT_TRUE(regex.Create(kEmptyLines, c.list));
        // Without an argument Replace puts nothing in place of a match, which deletes it.
        EXPECT_EQ(regex.Replace(), c.expected);
    }
}

// On "axxb" the matches are empty at 0, "xx" at 1 to 3, empty at 3 and empty at 4. After an empty
// match the search copies one character and goes on, as it would otherwise find the same spot
// forever. That step is a whole character, so 中文 is not cut between its bytes.
TEST(RegexObject, EmptyMatchesMoveOnByOneCharacter) {
    RegexObject regex;
    ASSERT_TRUE(regex.Create("x*", "axxb"));
    ASSERT_EQ(regex.MatchCount(), 4);
    EXPECT_EQ(regex.MatchText(2), "xx");
    EXPECT_EQ(regex.Replace("-"), "-a--b-");
    ASSERT_TRUE(regex.Create("", "中文"));
    EXPECT_EQ(regex.MatchCount(), 3);
    EXPECT_EQ(regex.Replace("|"), "|中|文|");
}

TEST(RegexObject, ReplacementSyntax) {
    struct Case {
        const char* replacement;
        std::string expected;
    };
    // Group 1 is "ab" and group 2 is "cd". A reference to a group that does not exist stays as
    // written, as do $0 and $x. $10 falls back to group 1 followed by a literal 0 because there is
    // no group 10, while $02 is group 2. $` and $' insert the text before and after the match.
    const std::vector<Case> cases = {
        {"$2@$1", "x cd@ab y"}, {"$&!", "x ab@cd! y"}, {"$$", "x $ y"},  {"$3", "x $3 y"},
        {"$0", "x $0 y"},       {"$`", "x x  y"},      {"$'", "x  y y"}, {"$10", "x ab0 y"},
        {"$02", "x cd y"},      {"$", "x $ y"},        {"", "x  y"},     {"$x", "x $x y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        RegexObject regex;
        ASSERT_TRUE(regex.Create("(\\w+)@(\\w+)", "x ab@cd y"));
        EXPECT_EQ(regex.Replace(c.replacement), c.expected);
    }
}

// The fifth argument turns the global search off. Replace follows it too and leaves the later
// matches as they were.
TEST(RegexObject, GlobalOrFirstMatchOnly) {
    RegexObject regex;
    ASSERT_TRUE(regex.Create("a", "banana", false, true, false));
    EXPECT_EQ(regex.MatchCount(), 1);
    EXPECT_EQ(regex.Replace("o"), "bonana");
    ASSERT_TRUE(regex.Create("a", "banana"));
    EXPECT_EQ(regex.MatchCount(), 3);
    EXPECT_EQ(regex.Replace("o"), "bonono");
}

// Index 0 is out of range for matches and for groups, so SubMatchText(1, 0) does not return the
// whole match. In Replace a group that took no part adds nothing, hence "[a][b]".
TEST(RegexObject, GroupsAndIndexes) {
    RegexObject regex;
    EXPECT_EQ(regex.MatchText(1), "");  // nothing run yet
    EXPECT_EQ(regex.Replace(), "");
    ASSERT_TRUE(regex.Create("(a)|(b)", "ab"));
    EXPECT_EQ(regex.SubMatchText(1, 1), "a");
    EXPECT_EQ(regex.SubMatchText(1, 2), "");  // did not take part
    EXPECT_EQ(regex.SubMatchText(2, 2), "b");
    EXPECT_EQ(regex.SubMatchText(2, 3), "");
    EXPECT_EQ(regex.SubMatchText(3, 1), "");
    EXPECT_EQ(regex.SubMatchText(0, 1), "");
    EXPECT_EQ(regex.SubMatchText(1, 0), "");
    EXPECT_EQ(regex.MatchText(0), "");
    EXPECT_EQ(regex.MatchText(-1), "");
    EXPECT_EQ(regex.Replace("[$1$2]"), "[a][b]");
}

// With the sixth argument set, #引号 in the pattern stands for a double quote. Without it the marker
// is ordinary text, which the subject does not contain.
TEST(RegexObject, QuoteMarks) {
    RegexObject regex;
    ASSERT_TRUE(
        regex.Create("href=#引号(.+?)#引号", "<a href=\"/v/1\" x=\"y\">", false, true, true, true));
    EXPECT_EQ(regex.SubMatchText(1, 1), "/v/1");
    ASSERT_TRUE(regex.Create("href=#引号(.+?)#引号", "<a href=\"/v/1\">"));
    EXPECT_EQ(regex.MatchText(1), "");
}

TEST(RegexObject, DialectDetails) {
    struct Case {
        const char* pattern;
        std::string subject, expected;
    };
    // Several rows would come out differently under PCRE2's default syntax. Here [^] matches line
    // breaks too, [] matches nothing, \v is the vertical tab and \A and \Q are plain letters.
    // [[:alpha:]]+ is a class of the characters "[:alph" followed by one or more "]". \w covers
    // ASCII alone, while the + after 中 repeats the whole character.
    const std::vector<Case> cases = {
        {"<div[\\s\\S]*?</div>", "<div>a\nb</div></div>", "<div>a\nb</div>"},
        {"[^]+", "a\nb", "a\nb"},
        {"a[]b|c", "ab c", "c"},
        {"\\d{2,3}", "1 1234", "123"},
        {"\\w+", "中文abc_1", "abc_1"},
        {"\\u4e2d.", "x中文", "中文"},
        {"\\x41", "zA", "A"},
        {"\\v", "a\vb", "\v"},
        {"\\A\\Q", "AQ", "AQ"},
        {"[[:alpha:]]+", "x:]]", ":]]"},
        {"(?:ab)+", "xababy", "abab"},
        {"\\bcat\\b", "concat cat", "cat"},
        {"中+", "中中文", "中中"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        RegexObject regex;
        ASSERT_TRUE(regex.Create(c.pattern, c.subject));
        EXPECT_EQ(regex.MatchText(1), c.expected);
    }
}

TEST(RegexObject, BrokenAndHugeSubjects) {
    RegexObject regex;
    // The invalid byte is read as U+FFFD, so it counts as one character, and Replace writes out
    // the three bytes of U+FFFD instead of the original byte. The literal is split because "b"
    // would otherwise be read as part of the hex escape.
    ASSERT_TRUE(regex.Create(".",
                             "a\xFF"
                             "b"));
    ASSERT_EQ(regex.MatchCount(), 3);
    EXPECT_EQ(regex.MatchText(2), "\xEF\xBF\xBD");
    EXPECT_EQ(regex.Replace("$&"),
              "a\xEF\xBF\xBD"
              "b");

    std::string huge(10 * 1024 * 1024, 'a');
    // Overwrites 19 of the "a" characters near the end without changing the length, so the search
    // has to cross almost the whole text. The last count is 19 short of the size for the same
    // reason.
    huge.replace(huge.size() - 100, 19, "6912345678901234567");
    ASSERT_TRUE(regex.Create(kVideoId, huge));
    EXPECT_EQ(regex.MatchText(1), "6912345678901234567");
    ASSERT_TRUE(regex.Create(kCharset, huge));
    EXPECT_EQ(regex.SubMatchText(1, 1), "");
    ASSERT_TRUE(regex.Create("a", huge));
    EXPECT_EQ(regex.MatchCount(), static_cast<int>(huge.size()) - 19);
}

// The 64 x's can be divided between the two x+ and the outer repeat in exponentially many ways,
// and the "z" makes them all fail. Create has to give up and return false, after which the object
// reads as empty, just as it does for an invalid pattern.
TEST(RegexObject, RunawayBacktrackingFailsInsteadOfHanging) {
    RegexObject regex;
    // The "y" at the end keeps PCRE2 from ruling the match out before it starts.
    EXPECT_FALSE(regex.Create("(x+x+)+y", std::string(64, 'x') + "zy"));
    EXPECT_EQ(regex.Replace(), "");
}

TEST(RegexObject, InterpreterGivesTheSameAnswers) {
    const std::vector<std::pair<const char*, std::string>> runs = {
        {kCharset, "<meta content=\"text/html; charset=utf-8\">"},
        {kEmptyLines, "a\r\n\r\nb\r\n"},
        {"x*", "axxb中"},
        {"a.b", "a\rb a中b"},
    };
    std::vector<std::string> withJit;
    for (const auto& [pattern, subject] : runs) {
        RegexObject regex;
        ASSERT_TRUE(regex.Create(pattern, subject));
        // The brackets mark where each match starts and ends while the text between matches is
        // kept, so comparing one string checks the position and content of all matches.
        withJit.push_back(regex.Replace("<$&>"));
    }
    detail::SetRegexJitEnabled(false);
    // Confirms that the switch took effect. Otherwise the loop below could compare the JIT with
    // itself and pass without testing the interpreter.
    EXPECT_FALSE(detail::RegexProgram("a", false, true).jitCompiled());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        RegexObject regex;
        ASSERT_TRUE(regex.Create(runs[i].first, runs[i].second));
        EXPECT_EQ(regex.Replace("<$&>"), withJit[i]);
    }
    detail::SetRegexJitEnabled(true);
}

}  // namespace
}  // namespace corvane::util
