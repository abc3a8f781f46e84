#include "net/detail/body_charset.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::net::detail {
namespace {

// "中文" in GBK, and in UTF-8.
const std::string kGbk = "\xD6\xD0\xCE\xC4";
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";

TEST(BodyCharset, FindsTheDeclaredNameInTheFirst1024Bytes) {
    struct Case {
        std::string body;
        std::string charset;
    };
    const std::vector<Case> cases = {
        {R"(<html><META http-equiv="Content-Type" content="text/html; charset=UTF-8">)", "UTF-8"},
        {R"(<meta charset="gb2312">)", "gb2312"},
        {"<meta charset=GBK>" + kGbk, "GBK"},
        {"<p>no meta</p>", ""},
        {std::string(1024, ' ') + "<meta charset=utf-8>", ""},
        // GBK bytes before the tag do not hide it.
        {kGbk + std::string(900, 'x') + "<meta charset='big5'>", "big5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeclaredCharset(c.body), c.charset) << c.body.substr(0, 60);
    }
}

TEST(BodyCharset, DecodesToUtf8ByTheDeclaredNameExceptGbkAndGb2312) {
    struct Case {
        std::string body;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"<meta charset=utf-8>" + kUtf8, "<meta charset=utf-8>" + kUtf8},
        {"<meta charset=GBK>" + kGbk, "<meta charset=GBK>" + kUtf8},
        {"<meta charset=gb2312>" + kGbk, "<meta charset=gb2312>" + kUtf8},
        {"<meta charset=gbk>" + kGbk, "<meta charset=gbk>" + kUtf8},
        {"plain " + kUtf8, "plain " + kUtf8},
        {"plain " + kGbk, "plain " + kUtf8},
        // A declaration after 1024 bytes does not count: the body is read as GBK.
        {kGbk + std::string(1024, ' ') + "<meta charset=utf-8>",
         kUtf8 + std::string(1024, ' ') + "<meta charset=utf-8>"},
        // A name iconv does not know leaves the GBK reading.
        {"<meta charset=no-such-set>" + kGbk, "<meta charset=no-such-set>" + kUtf8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResponseBodyText(c.body), c.text) << c.body.substr(0, 40);
    }
}

}  // namespace
}  // namespace corvane::net::detail
