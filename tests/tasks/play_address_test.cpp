#include "net/play_address.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/local_http_server.h"
#include "tests/tasks/engine_test_support.h"
#include "util/base64.h"

namespace corvane::net {
namespace {

const std::string kToken = "1$0123456789abcdef0123456789abcdef01234567";
const std::string kId = "6912345678901234567";

// The article API's answer: play information as a JSON text inside the JSON answer.
std::string Answer(const std::vector<std::pair<int, std::string>>& renditions) {
    std::string list;
    for (const auto& [number, mainUrl] : renditions) {
        list += (list.empty() ? "" : ",") + std::string("\\\"video_") + std::to_string(number) +
                "\\\":{\\\"main_url\\\":\\\"" + mainUrl + "\\\"}";
    }
    return "{\"data\":{\"video_play_info\":\"{\\\"video_list\\\":{" + list + "}}\"}}";
}

class PlayAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Routes().Get("/video/app/article/information/v23/",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 seen_.Add(request);
                                 response.set_content(answer_, "application/json");
                             });
        ASSERT_TRUE(server_.Start());
        api_ = {"127.0.0.1:" + std::to_string(server_.Port()), kToken};
    }

    // Used by the server's handler: declared first, so it outlives the server.
    std::string answer_ = Answer({{1, util::EncodeBase64("http://media.test/v.mp4")}});
    tasks::testing::HandlerLog seen_;
    test_support::LocalHttpServer server_;
    ArticleApi api_;
};

TEST_F(PlayAddressTest, SendsTheIdAsBothIdsWithTheAppHeaders) {
    std::string text = kId;
    ASSERT_TRUE(ResolvePlayAddress(text, api_));
    EXPECT_EQ(text, "http://media.test/v.mp4");
    const auto requests = seen_.All();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target,
              "/video/app/article/information/v23/?group_id=" + kId + "&item_id=" + kId +
                  "&aggr_type=2&context=1&hot_push=0&flags=64&from_category=pgc&article_page=1"
                  "&play_param=codec_type%3A1%2Ccdn_type%3A1%2Cenable_dash%3A1&aid=32");
    const auto& headers = requests[0].headers;
    EXPECT_EQ(headers.find("User-Agent")->second,
              "Dalvik/2.1.0 (Linux; U; Android 5.1.1; oppo R17 Pro Build/LMY47I) "
              "VideoArticle/8.4.0 ttnet okhttp/3.10.0.2");
    EXPECT_EQ(headers.find("Cookie")->second.rfind("ttreq=" + kToken + ";", 0), 0u);
}

TEST_F(PlayAddressTest, FindsTheLeftmostIdInsideALongerTextAndNothingWithoutOne) {
    struct Case {
        std::string input;
        bool resolves;
        std::string sentId;
    };
    const std::vector<Case> cases = {
        {"https://www.ixigua.com/" + kId + "?logTag=1", true, kId},
        {"x56912345678901234567890", true, "6912345678901234567"},
        {"7123456789012345678", false, ""},
        {"612345678901234567", false, ""},  // 18 digits
        {"", false, ""},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        std::string text = c.input;
        EXPECT_EQ(ResolvePlayAddress(text, api_), c.resolves) << c.input;
        const auto requests = seen_.All();
        if (c.resolves) {
            ASSERT_EQ(requests.size(), ++sent) << c.input;
            EXPECT_NE(requests.back().target.find("group_id=" + c.sentId + "&item_id=" + c.sentId),
                      std::string::npos);
        } else {
            EXPECT_EQ(requests.size(), sent) << c.input << ": nothing may be sent";
            EXPECT_EQ(text, c.input) << "a failed resolution leaves the text alone";
        }
    }
}

TEST_F(PlayAddressTest, TakesTheHighestRenditionPresent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Answer({{1, util::EncodeBase64("http://m/1")},
                 {2, util::EncodeBase64("http://m/2")},
                 {3, util::EncodeBase64("http://m/3")}}),
         "http://m/3"},
        {Answer({{1, util::EncodeBase64("http://m/1")}}), "http://m/1"},
        {Answer({{4, util::EncodeBase64("http://m/4")}, {2, util::EncodeBase64("http://m/2")}}),
         "http://m/4"},
        {Answer({{2, util::EncodeBase64("http://m/2")}, {3, ""}}), "http://m/2"},
    };
    for (const auto& [answer, expected] : cases) {
        answer_ = answer;
        std::string text = kId;
        EXPECT_TRUE(ResolvePlayAddress(text, api_)) << answer;
        EXPECT_EQ(text, expected);
    }
}

TEST_F(PlayAddressTest, DecodesPaddedAndBrokenBase64) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"aHR0cDovL2gvMQ==", "http://h/1"},              // "==": two bytes fewer
        {"aHR0cDovL2gvMTI=", "http://h/12"},             // "=": one byte fewer
        {"aHR0cDovL2gvMTIz", "http://h/123"},            // three bytes per group
        {"aHR0cDov\\\\r\\\\nL2gvMTIz", "http://h/123"},  // CR LF inside
        {"aHR0 cDov L2gv MTIz", "http://h/123"},         // blanks inside
        {"aHR0cDovL2gvMQ", "http://h/1"},                // unpadded: the zero filler ends it
    };
    for (const auto& [encoded, expected] : cases) {
        answer_ = Answer({{1, encoded}});
        std::string text = kId;
        EXPECT_TRUE(ResolvePlayAddress(text, api_)) << encoded;
        EXPECT_EQ(text, expected) << encoded;
    }
}

TEST_F(PlayAddressTest, AnswersWithoutAnAddressLeaveTheTextUnchanged) {
    const std::vector<std::string> answers = {
        "",
        "not json",
        "{\"data\":{}}",
        "{\"data\":{\"video_play_info\":\"\"}}",
        Answer({}),
        Answer({{1, "===="}}),
    };
    for (const std::string& answer : answers) {
        answer_ = answer;
        std::string text = "id " + kId;
        EXPECT_FALSE(ResolvePlayAddress(text, api_)) << answer;
        EXPECT_EQ(text, "id " + kId);
    }
}

TEST_F(PlayAddressTest, NoHostOrNoServerFails) {
    std::string text = kId;
    EXPECT_FALSE(ResolvePlayAddress(text, {"", kToken}));
    server_.Stop();
    EXPECT_FALSE(ResolvePlayAddress(text, api_));
    EXPECT_EQ(text, kId);
}

}  // namespace
}  // namespace corvane::net
