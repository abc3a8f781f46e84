/*
 * Checks JSON reading that imitates a script engine evaluating the text and then a property path
 * on the result. Parse takes the document and GetText looks a path up in it, giving the value's
 * script text or, with true as second argument, its JSON text. A path that leads nowhere and a
 * document that was refused both read as empty text, so Parse's return value is what tells them
 * apart. ScriptNumberText is tested on its own because its number format shows up in both kinds of
 * text.
 */
#include "util/script_json_object.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/json_parse.h"
#include "util/script_text.h"

namespace corvane::util {
namespace {

// Builds a number inside the given number of arrays, so Nested(2) is "[[1]]", to probe the nesting
// limit.
std::string Nested(int depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

TEST(ScriptJsonObject, InnerJsonTextIsReadUnchangedAndParsesAgain) {
    const std::string inner =
        R"({"video_list":{"video_1":{"main_url":"aHR0cDovL2E=","definition":"360p"},)"
        R"("video_4":{"main_url":"aHR0cDovL2Q=","vheight":1080}}})";
    std::string escaped;
    // Escaping the quotes is enough to embed this text as a JSON string, since it has no
    // backslashes or control characters.
    for (char c : inner) {
        if (c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    ScriptJsonObject answer;
    ASSERT_TRUE(answer.Parse(R"({"code":0,"data":{"video_play_info":")" + escaped + "\"}}"));
    // The inner document must come back byte for byte, with its escapes undone once, because it is
    // parsed again below as a document of its own.
    EXPECT_EQ(answer.GetText("data['video_play_info']"), inner);
    EXPECT_EQ(answer.GetText("code"), "0");

    ScriptJsonObject playInfo;
    ASSERT_TRUE(playInfo.Parse(inner));
    EXPECT_EQ(playInfo.GetText("['video_list']['video_4']['main_url']"), "aHR0cDovL2Q=");
    EXPECT_EQ(playInfo.GetText("['video_list']['video_4']['vheight']"), "1080");
    // A missing name in the middle of a path ends in empty text, so callers need not test each
    // level first.
    EXPECT_EQ(playInfo.GetText("['video_list']['video_9']['main_url']"), "");
}

TEST(ScriptJsonObject, EveryPathFormAddressesTheSameValues) {
    ScriptJsonObject json;
    ASSERT_TRUE(json.Parse(
        R"({"data":{"x":"X","list":[10,20,30],"a b":"spaced","it's":"quoted","$v_1":"id"},)"
        R"("0":"zero","da":{"data":{"x":"under da"}}})"));
    // A leading "da" names the root itself, so da.data.x reads "X" even though the root has a
    // member "da" whose own data.x is "under da". Quoted and bare names, single and double quotes,
    // and numbers with or without quotes reach the same value. Lists and strings both answer to
    // length.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"data.x", "X"},
        {"['data'].x", "X"},
        {"[\"data\"][\"x\"]", "X"},
        {"data['x']", "X"},
        {"da.data.x", "X"},
        {"da['data']['x']", "X"},
        {"data.list[0]", "10"},
        {"data['list'][2]", "30"},
        {"data.list['1']", "20"},
        {"data.list[3]", ""},
        {"data.list.length", "3"},
        {"data.x.length", "1"},
        {"data['a b']", "spaced"},
        {R"(data['it\'s'])", "quoted"},
        {R"(data["it's"])", "quoted"},
        {"data.$v_1", "id"},
        {"[0]", "zero"},  // obj[0] is obj["0"]
        {"data.missing", ""},
        {"data.missing.deeper", ""},
        {"missing.deeper", ""},
        // Malformed paths name nothing.
        {"data.", ""},
        {"data[", ""},
        {"data['x", ""},
        {"data[x]", ""},
        {"data.1x", ""},
        {".data", ""},
        {"data x", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(json.GetText(path), expected) << path;
    }
    EXPECT_EQ(json.GetText("['data']", true), json.GetText("data", true));
    // The first nine characters are enough to show that the JSON form was returned and that "x"
    // still comes first.
    EXPECT_EQ(json.GetText("data", true).substr(0, 9), R"({"x":"X",)");
}

// A path starting with "da" is read from the root first, and the member called "da" gets its turn
// when that gives null. The name has to match as a whole, so "data" is an ordinary member. The
// empty path is the root.
TEST(ScriptJsonObject, RootNameThatNamesNothingIsTriedBelowTheRoot) {
    ScriptJsonObject json;
    ASSERT_TRUE(json.Parse(R"({"x":null,"da":{"x":"inner"},"data":"top"})"));
    EXPECT_EQ(json.GetText("da.x"), "inner");  // da.x is null, so da.da.x is read
    EXPECT_EQ(json.GetText("x", true), "null");
    EXPECT_EQ(json.GetText("data"), "top");  // not the root followed by "ta"
    EXPECT_EQ(json.GetText("da"), "[object Object]");
    EXPECT_EQ(json.GetText(""), "[object Object]");
}

TEST(ScriptJsonObject, ValuesConvertToTextAsTheScriptEngineDoes) {
    struct Case {
        std::string json;
        std::string text;
        std::string asJson;
    };
    // Numbers pass through a double, which is why 6912345678901234567 comes back as
    // 6912345678901235000; long identifiers survive only as JSON strings. As text, a list joins
    // its items with commas, nested lists run into the outer one and null becomes empty. "01" is
    // not an index name because of its leading zero, so it stays behind "b" and "a".
    const std::vector<Case> cases = {
        {R"("abc")", "abc", R"("abc")"},
        {R"("")", "", R"("")"},
        {R"("tab\tquote\"slash\\ctl\u000b\u001f中")", "tab\tquote\"slash\\ctl\x0b\x1f中",
         R"("tab\tquote\"slash\\ctl\u000b\u001f中")"},
        {"1", "1", "1"},
        {"1.0", "1", "1"},
        {"-0", "0", "0"},
        {"1.5", "1.5", "1.5"},
        {"0.1", "0.1", "0.1"},
        {"1e21", "1e+21", "1e+21"},
        {"1.2345678901234568e20", "123456789012345680000", "123456789012345680000"},
        {"6912345678901234567", "6912345678901235000", "6912345678901235000"},
        {"1e-7", "1e-7", "1e-7"},
        {"true", "true", "true"},
        {"false", "false", "false"},
        {"null", "", "null"},
        {R"([1,[2,[3,null]],"a",null,{},true])", "1,2,3,,a,,[object Object],true",
         R"([1,[2,[3,null]],"a",null,{},true])"},
        {"[]", "", "[]"},
        {"{}", "[object Object]", "{}"},
        // Index names come first in ascending order; a repeated name keeps its first
        // place and its last value.
        {R"({"b":1,"2":2,"a":3,"1":4,"b":5,"01":6})", "[object Object]",
         R"({"1":4,"2":2,"b":5,"a":3,"01":6})"},
    };
    for (const auto& c : cases) {
        ScriptJsonObject json;
        // The value is wrapped in an object because Parse refuses a bare null and evaluates a bare
        // string a second time.
        ASSERT_TRUE(json.Parse(R"({"v":)" + c.json + "}")) << c.json;
        EXPECT_EQ(json.GetText("v"), c.text) << c.json;
        EXPECT_EQ(json.GetText("v", true), c.asJson) << c.json;
    }
}

TEST(ScriptJsonObject, NumbersUseTheShortestRoundTripForm) {
    // Plain digits are used from 0.000001 up to but not including 1e21, and an exponent outside
    // that range. 0.1 + 0.2 needs 17 digits to read back as the same double. 9007199254740993 lies
    // halfway between two doubles and is rounded to the even one before the function sees it.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {25.0, "25"},
        {-1.5, "-1.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.0, "123456789"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {-1e21, "-1e+21"},
        {1.5e300, "1.5e+300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {1e-7, "1e-7"},
        {2.5e-7, "2.5e-7"},
        {1.23e-18, "1.23e-18"},
        {5e-324, "5e-324"},
        {9007199254740993.0, "9007199254740992"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(ScriptNumberText(value), expected) << expected;
    }
}

TEST(ScriptJsonObject, ParseAcceptsScriptLiteralsAndRefusesTheRest) {
    // Comments and a trailing comma are accepted although strict JSON forbids them. Zero and false
    // are valid roots, and null is the one value refused as such. Nesting is accepted right up to
    // kMaxJsonDepth, while 100000 levels must give a plain false instead of exhausting the stack.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"   ", false},
        {"not json", false},
        {R"({'a':1})", false},  // single quotes are not read
        {R"({"a":)", false},
        {"null", false},       // no value: da == null
        {"\"hello\"", false},  // evaluated: an unknown name
        {"0", true},
        {"false", true},
        {"[1,2,]", true},
        {"/* note */ {\"a\":1} // end", true},
        {Nested(kMaxJsonDepth), true},
        {Nested(100000), false},
    };
    for (const auto& [text, parses] : cases) {
        ScriptJsonObject json;
        EXPECT_EQ(json.Parse(text), parses) << text.substr(0, 40);
        if (!parses) {
            // After a refusal even the root reads as empty, unlike a fresh object, whose root
            // reads "[object Object]".
            EXPECT_EQ(json.GetText(""), "") << text.substr(0, 40);
            EXPECT_EQ(json.GetText("a"), "") << text.substr(0, 40);
        }
    }
}

// By default the content of a string document is evaluated again, so "[1,2]" becomes a list and
// [1] is 2. With true as second argument it stays a string, which has a length but no items to
// index, and "hello" is then accepted as well.
TEST(ScriptJsonObject, StringDocumentIsEvaluatedUnlessLiteral) {
    ScriptJsonObject json;
    ASSERT_TRUE(json.Parse(R"("[1,2]")"));
    EXPECT_EQ(json.GetText("[1]"), "2");
    ASSERT_TRUE(json.Parse(R"("[1,2]")", true));
    EXPECT_EQ(json.GetText(""), "[1,2]");
    EXPECT_EQ(json.GetText("[1]"), "");
    EXPECT_TRUE(json.Parse(R"("hello")", true));
    EXPECT_EQ(json.GetText("length"), "5");
}

// An object that has parsed nothing behaves as if it held {}.
TEST(ScriptJsonObject, FreshObjectIsAnEmptyRoot) {
    ScriptJsonObject json;
    EXPECT_EQ(json.GetText(""), "[object Object]");
    EXPECT_EQ(json.GetText("", true), "{}");
    EXPECT_EQ(json.GetText("x"), "");
}

TEST(ScriptJsonObject, LargeAndForeignInput) {
    constexpr int kCount = 1'500'000;
    std::string big = "[";
    for (int i = 0; i < kCount; ++i) {
        big += std::to_string(i) + ",";
    }
    // Turns the comma after the last number into the closing bracket. The text comes to about 10.9
    // million bytes, which the size check below confirms.
    big.back() = ']';
    ASSERT_GT(big.size(), 10'000'000u);
    ScriptJsonObject json;
    ASSERT_TRUE(json.Parse(big));
    EXPECT_EQ(json.GetText("length"), std::to_string(kCount));
    EXPECT_EQ(json.GetText("[1499999]"), "1499999");

    // These four bytes are not valid UTF-8, so the text has to be recognised as GBK and converted,
    // because GetText returns UTF-8.
    ASSERT_TRUE(json.Parse("{\"t\":\"\xD6\xD0\xCE\xC4\"}"));  // GBK
    EXPECT_EQ(json.GetText("t"), "中文");
}

}  // namespace
}  // namespace corvane::util
