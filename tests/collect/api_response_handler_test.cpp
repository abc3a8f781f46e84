#include "collect/api_response_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/base64.h"

namespace corvane::collect {
namespace {

// What the handler did with the kit, in order.
struct KitRecord {
    // One line per call, such as "get r1", shared by the kit calls and the "seen" callback so that
    // their order can be compared.
    std::vector<std::string> calls;
    std::string fulfilledBody;
    int fulfilledStatus = 0;
    browser::HeaderList continuedHeaders;
    std::string continuedUrl;
    // Bodies handed to the consumer, kept apart from `calls`; an empty list means nothing was
    // passed on for parsing.
    std::vector<std::string> consumed;
    std::string encodedBody;  // what form_get_response answers
};

// The lambdas hold a reference to `record`, so it must outlive the handler built from them.
PausedResponseCalls Recording(KitRecord& record) {
    PausedResponseCalls calls;
    calls.getResponse = [&record](browser::SessionId, const std::string& requestId) {
        record.calls.push_back("get " + requestId);
        // Base64 text, as the tests set it; the handler has to decode it before it passes a body
        // on.
        return record.encodedBody;
    };
    calls.fulfill = [&record](browser::SessionId, const std::string& requestId, int status,
                              const browser::HeaderList& headers, std::string_view body,
                              std::string_view statusText) {
        record.calls.push_back("fulfil " + requestId + " " + std::string(statusText));
        record.fulfilledStatus = status;
        record.fulfilledBody = body;
        // Checked in every fulfil: the handler passes no headers along, although the event carries
        // a content-type.
        EXPECT_TRUE(headers.empty());
        return true;
    };
    calls.continueRequest = [&record](browser::SessionId, const std::string& requestId,
                                      std::string_view url, std::string_view, std::string_view,
                                      const browser::HeaderList& headers) {
        record.calls.push_back("continue " + requestId);
        record.continuedUrl = url;
        record.continuedHeaders = headers;
        return true;
    };
    return calls;
}

// Returned by value and used as a temporary in each test, while the record stays with the test.
ApiResponseHandler Handler(KitRecord& record) {
    return ApiResponseHandler(
        [&record](const PausedResponse&, std::string_view body) {
            record.consumed.emplace_back(body);
        },
        Recording(record),
        [&record](const PausedResponse& response) {
            record.calls.push_back("seen " + response.url);
        });
}

const std::string kListUrl =
    "https://www.ixigua.com/api/videov2/author/new_video_list?to_user_id=1";
// Built from kListUrl, which must stay defined above it: constants in one file are initialised
// from top to bottom. The status code and response headers mark this as a paused response; the
// event in the request test has neither.
const std::string kResponseEvent =
    R"({"method":"Fetch.requestPaused","params":{"requestId":"interception-job-7.0",)"
    R"("request":{"url":")" +
    kListUrl +
    R"(",)"
    R"("method":"GET","headers":{"Accept":"*/*","Referer":"https://www.ixigua.com/home/1/"}},)"
    R"("frameId":"F","resourceType":"Fetch","responseStatusCode":200,)"
    R"("responseHeaders":[{"name":"content-type","value":"application/json"}],"networkId":"7"}})";

TEST(ApiResponseHandler, AnswersThePageWithItsOwnBodyThenParsesIt) {
    KitRecord record;
    // The length is given because the text holds NUL bytes: 10 characters of JSON and 2 NULs make
    // 12. Without it the string would end at the first NUL.
    record.encodedBody = util::EncodeBase64(std::string("{\"data\":1}\0\0", 12));
    Handler(record)(5, kResponseEvent);

    // Told before the page has its answer.
    EXPECT_EQ(record.calls,
              (std::vector<std::string>{"seen " + kListUrl, "get interception-job-7.0",
                                        "fulfil interception-job-7.0 Success"}));
    EXPECT_EQ(record.fulfilledStatus, 200);
    // The page gets all 12 bytes unchanged, while the consumer below gets the 10 without the
    // trailing NULs.
    EXPECT_EQ(record.fulfilledBody, std::string("{\"data\":1}\0\0", 12));
    EXPECT_EQ(record.consumed, std::vector<std::string>{"{\"data\":1}"});
}

TEST(ApiResponseHandler, ABodyThatIsNotJsonStillReachesThePage) {
    KitRecord record;
    record.encodedBody = util::EncodeBase64("<html>busy</html>");
    Handler(record)(5, kResponseEvent);
    EXPECT_EQ(record.fulfilledBody, "<html>busy</html>");
    // The consumer is given the text as well; the handler does not judge whether it is JSON.
    EXPECT_EQ(record.consumed, std::vector<std::string>{"<html>busy</html>"});
}

TEST(ApiResponseHandler, AResponseWithoutABodyGoesOnAsItCame) {
    // Two ways to have no body: an empty answer, and one that does not decode. Both must let the
    // response continue, or the page would wait for it.
    for (const char* encoded : {"", "not base64!"}) {
        KitRecord record;
        record.encodedBody = encoded;
        Handler(record)(5, kResponseEvent);
        EXPECT_EQ(record.calls,
                  (std::vector<std::string>{"seen " + kListUrl, "get interception-job-7.0",
                                            "continue interception-job-7.0"}))
            << encoded;
        EXPECT_TRUE(record.consumed.empty());
    }
}

TEST(ApiResponseHandler, ARequestIsContinuedWithItsOwnFields) {
    KitRecord record;
    Handler(record)(
        5, R"({"params":{"requestId":"r1","request":{"url":"https://a.test/x","method":"POST",)"
           R"("postData":"k=v","headers":{"Accept":"*/*","X-A":"1"}}}})");
    // No "seen" and no "get" come before it: a paused request is not treated as a response.
    EXPECT_EQ(record.calls, std::vector<std::string>{"continue r1"});
    EXPECT_EQ(record.continuedUrl, "https://a.test/x");
    // Compared as a list, so the headers must keep the order they have in the event.
    EXPECT_EQ(record.continuedHeaders, (browser::HeaderList{{"Accept", "*/*"}, {"X-A", "1"}}));
    EXPECT_TRUE(record.consumed.empty());
}

TEST(ApiResponseHandler, EventsWithoutARequestIdAreLeftAlone) {
    // In turn: no request id, an empty one, text that is not JSON, and nothing at all. Without an
    // id there is no request to answer or continue.
    for (const std::string& event :
         {std::string(R"({"params":{"request":{"url":"u"},"responseHeaders":[]}})"),
          std::string(R"({"params":{"requestId":"","responseStatusCode":200}})"),
          std::string("not json"), std::string()}) {
        KitRecord record;
        // A body is on offer, so the empty record is due to the event and not to a missing body.
        record.encodedBody = util::EncodeBase64("{}");
        Handler(record)(5, event);
        EXPECT_TRUE(record.calls.empty()) << event;
        EXPECT_TRUE(record.consumed.empty()) << event;
    }
}

}  // namespace
}  // namespace corvane::collect
