/*
 * Checks how ResolvePlayStreams turns a text holding a video id into picture and sound addresses,
 * with a local HTTP server standing in for the article API. The fixture's handler logs each
 * request and replies with answer_, so a test sets answer_, runs a lookup and then compares the
 * streams, the finding or the logged requests. answer_ has no lock: tests may write it only
 * between lookups, when no request is being answered.
 */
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
// Nineteen digits beginning with 6, which the lookup accepts as an id; the cases below show that
// 18 digits or a leading 8 are refused.
const std::string kId = "6912345678901234567";

// The article API's answer: play information as a JSON text inside the JSON answer.
std::string Answer(const std::vector<std::pair<int, std::string>>& renditions) {
    std::string list;
    for (const auto& [number, mainUrl] : renditions) {
        // The play information is a JSON text within a JSON text, so its quotes must reach the
        // wire as \". The pair {1, "QQ=="} becomes \"video_1\":{\"main_url\":\"QQ==\"}, with a
        // comma in front of every entry but the first.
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
        // A fatal check, because the port read next is only meaningful once the server listens;
        // when it fails, the test body is skipped.
        ASSERT_TRUE(server_.Start());
        api_ = {"127.0.0.1:" + std::to_string(server_.Port()), kToken};
    }

    // Used by the server's handler: declared first, so it outlives the server.
    std::string answer_ = Answer({{1, util::EncodeBase64("http://media.test/v.mp4")}});
    tasks::testing::HandlerLog seen_;
    test_support::LocalHttpServer server_;
    ArticleApi api_;
};

// The address the API's answer leads to, or empty.
std::string Resolved(std::string_view text, const ArticleApi& api) {
    // Drops the sound address and the finding, so tests that care about those call
    // ResolvePlayStreams themselves.
    return ResolvePlayStreams(text, api).streams.video;
}

TEST_F(PlayAddressTest, SendsTheIdAsBothIdsWithTheAppHeaders) {
    EXPECT_EQ(Resolved(kId, api_), "http://media.test/v.mp4");
    const auto requests = seen_.All();
    ASSERT_EQ(requests.size(), 1u);
    // Compares the whole target, which pins the order of the parameters and their escaping too:
    // %3A is a colon and %2C a comma, so play_param carries codec_type:1,cdn_type:1,enable_dash:1.
    EXPECT_EQ(requests[0].target,
              "/video/app/article/information/v23/?group_id=" + kId + "&item_id=" + kId +
                  "&aggr_type=2&context=1&hot_push=0&flags=64&from_category=pgc&article_page=1"
                  "&play_param=codec_type%3A1%2Ccdn_type%3A1%2Cenable_dash%3A1&aid=32");
    const auto& headers = requests[0].headers;
    EXPECT_EQ(headers.find("User-Agent")->second,
              "Dalvik/2.1.0 (Linux; U; Android 5.1.1; oppo R17 Pro Build/LMY47I) "
              "VideoArticle/8.4.0 ttnet okhttp/3.10.0.2");
    // Searching backwards from position 0 can match only at the very start, so this tests a prefix
    // and leaves open what follows the token.
    EXPECT_EQ(headers.find("Cookie")->second.rfind("ttreq=" + kToken + ";", 0), 0u);
}

TEST_F(PlayAddressTest, SendsTheIdTheTextNamesAndNothingWithoutOne) {
    struct Case {
        std::string input;
        std::string sentId;  // empty: nothing may be sent
    };
    // An id is a run of exactly 19 digits that begins with 6 or 7. Where the path and the id
    // parameter both hold one, the parameter wins. The "x5691..." row is kId with a 5 before it
    // and 890 after it, so a plain substring search would wrongly accept it.
    const std::vector<Case> cases = {
        {"https://www.ixigua.com/" + kId + "?logTag=1", kId},
        // Every video published since August 2021 has an id beginning with 7.
        {"7312345678901234567", "7312345678901234567"},
        {"/video/7312345678901234567", "7312345678901234567"},
        {"/7200000000000000001?id=7312345678901234567", "7312345678901234567"},
        {"x56912345678901234567890", ""},  // inside a longer number
        {"8123456789012345678", ""},
        {"612345678901234567", ""},  // 18 digits
        {"", ""},
    };
    // The log is not cleared between cases, so the expected total is carried along: an accepted
    // text raises it by one, a refused one must leave it unchanged.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        const PlayLookup lookup = ResolvePlayStreams(c.input, api_);
        const auto requests = seen_.All();
        if (!c.sentId.empty()) {
            EXPECT_TRUE(lookup.streams.Found()) << c.input;
            ASSERT_EQ(requests.size(), ++sent) << c.input;
            EXPECT_NE(requests.back().target.find("group_id=" + c.sentId + "&item_id=" + c.sentId),
                      std::string::npos);
        } else {
            EXPECT_FALSE(lookup.streams.Found()) << c.input;
            EXPECT_EQ(lookup.finding, "视频id无效") << c.input;
            EXPECT_EQ(requests.size(), sent) << c.input << ": nothing may be sent";
        }
    }
}

TEST_F(PlayAddressTest, TakesTheHighestRenditionPresent) {
    // The third row lists 4 before 2, so the number decides and not the position. In the last row
    // video_3 is present but its address is empty, and the lookup falls back to video_2.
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
        EXPECT_EQ(Resolved(kId, api_), expected) << answer;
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
        EXPECT_EQ(Resolved(kId, api_), expected) << encoded;
    }
}

// Today's answers: main_url already an address, renditions beyond video_4 ranked by their
// height, main_url values that decode to bytes, the play information as an object, and
// picture and sound apart.
TEST_F(PlayAddressTest, ReadsTheNewerShapesOfTheAnswer) {
    // The length is passed because the literal contains a zero byte, at which a plain conversion
    // would stop: four leading bytes and seven letters make 11.
    const std::string bytes = util::EncodeBase64(std::string("\x89\x01\xfe\x00garbage", 11));
    struct Case {
        const char* what;
        std::string playInfo;  // the inner document, JSON
        PlayStreams expected;
    };
    // Expected values are the picture address, then the sound address, which stays empty when a
    // whole rendition is chosen. Height outranks the number in the name, so video_1 at 1080 beats
    // video_2 at 480. Among separate streams the picture goes by height and the sound by bitrate,
    // and here the better entry comes second in both lists.
    const Case cases[] = {
        {"main_url as it stands",
         R"({"video_list":{"video_1":{"main_url":"https://cdn/1"}}})",
         {"https://cdn/1", ""}},
        {"video_5 is higher than video_4 by its height",
         R"({"video_list":{"video_4":{"main_url":"https://cdn/4","vheight":720},)"
         R"("video_5":{"main_url":"https://cdn/5","vheight":1080}}})",
         {"https://cdn/5", ""}},
        {"height beats the name",
         R"({"video_list":{"video_1":{"main_url":"https://cdn/1","vheight":1080},)"
         R"("video_2":{"main_url":"https://cdn/2","vheight":480}}})",
         {"https://cdn/1", ""}},
        {"definition when no height",
         R"({"video_list":{"video_1":{"main_url":"https://cdn/1","definition":"1080p"},)"
         R"("video_2":{"main_url":"https://cdn/2","definition":"360p"}}})",
         {"https://cdn/1", ""}},
        {"bytes count as none",
         R"({"video_list":{"video_3":{"main_url":")" + bytes + R"("},"video_1":{"main_url":")" +
             util::EncodeBase64("http://cdn/1") + R"("}}})",
         {"http://cdn/1", ""}},
        {"picture and sound apart",
         R"({"dynamic_video":{"dynamic_video_list":[)"
         R"({"main_url":"https://cdn/v480","vheight":480},)"
         R"({"main_url":"https://cdn/v1080","vheight":1080}],)"
         R"("dynamic_audio_list":[{"main_url":"https://cdn/a64","bitrate":64000},)"
         R"({"main_url":"https://cdn/a128","bitrate":128000}]}})",
         {"https://cdn/v1080", "https://cdn/a128"}},
        {"whole renditions before streams apart",
         R"({"video_list":{"video_1":{"main_url":"https://cdn/1"}},)"
         R"("dynamic_video":{"dynamic_video_list":[{"main_url":"https://cdn/v"}],)"
         R"("dynamic_audio_list":[{"main_url":"https://cdn/a"}]}})",
         {"https://cdn/1", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Once as the app's API sends it, as JSON text in the answer; once as an object.
        std::string escaped;
        // Escaping quotes alone is enough only while playInfo holds no backslash or control
        // character; a new case with one needs more handling here.
        for (const char ch : c.playInfo) {
            escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        }
        for (const std::string& answer : {"{\"data\":{\"video_play_info\":\"" + escaped + "\"}}",
                                          "{\"data\":{\"video_play_info\":" + c.playInfo + "}}"}) {
            answer_ = answer;
            EXPECT_EQ(ResolvePlayStreams(kId, api_).streams, c.expected) << answer;
        }
    }
}

TEST_F(PlayAddressTest, AnswersWithoutAnAddressSayWhatWasMissing) {
    // The findings tell two situations apart: play information that is absent or empty, and play
    // information that was read but yields no address, as with no renditions or with "====", which
    // decodes to nothing.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"not json", "回答不是 JSON"},
        {"{\"data\":{}}", "无播放信息"},
        {"{\"data\":{\"video_play_info\":\"\"}}", "无播放信息"},
        {Answer({}), "无播放地址"},
        {Answer({{1, "===="}}), "无播放地址"},
    };
    for (const auto& [answer, finding] : answers) {
        answer_ = answer;
        const PlayLookup lookup = ResolvePlayStreams("id " + kId, api_);
        EXPECT_FALSE(lookup.streams.Found()) << answer;
        EXPECT_EQ(lookup.finding, finding) << answer;
        // True because a reply did arrive and merely lacked an address; the next test shows the
        // opposite for a server that is down.
        EXPECT_TRUE(lookup.answeredWithout) << answer;
    }
}

TEST_F(PlayAddressTest, NoHostOrNoServerIsNoSiteChange) {
    EXPECT_EQ(ResolvePlayStreams(kId, {"", kToken}).finding, "未配置");
    // An empty body is reported with the same finding as a server that cannot be reached.
    answer_ = "";
    EXPECT_EQ(ResolvePlayStreams(kId, api_).finding, "无回答");
    // api_ keeps the old port, so the next lookup goes to an address where the server no longer
    // listens.
    server_.Stop();
    const PlayLookup lookup = ResolvePlayStreams(kId, api_);
    EXPECT_EQ(lookup.finding, "无回答");
    EXPECT_FALSE(lookup.answeredWithout);
}

}  // namespace
}  // namespace corvane::net
