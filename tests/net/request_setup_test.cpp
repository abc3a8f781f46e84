/*
 * Checks three helpers that prepare a curl request and word its failure, calling them directly so
 * that no transfer or server is involved. Proxy lists and curl codes are compared with literal
 * results. Header text is checked by walking the curl_slist, which shows the exact lines handed to
 * curl.
 */
#include "net/detail/request_setup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::net::detail {
namespace {

// An entry naming the scheme wins wherever it stands, so "c:3;HTTP=a:1" gives a:1 for plain HTTP,
// the name matching in either case. A list holding only another scheme's entry gives an empty
// proxy.
TEST(PickProxy, ChoosesTheEntryForTheSchemeElseOneWithout) {
    struct Case {
        std::string list;
        bool https;
        std::string proxy;
    };
    const std::vector<Case> cases = {
        // The forms the mechanisms build: "http=" + proxy for plain addresses, proxy for TLS.
        {"http=10.0.0.1:8080", false, "10.0.0.1:8080"},
        {"10.0.0.1:8080", true, "10.0.0.1:8080"},
        {"http=a:1", true, ""},
        {"https=b:2;http=a:1", false, "a:1"},
        {"https=b:2 c:3", true, "b:2"},
        {"c:3;HTTP=a:1", false, "a:1"},
        {"c:3; d:4", false, "c:3"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PickProxy(c.list, c.https), c.proxy) << c.list << (c.https ? " https" : " http");
    }
}

TEST(AppendHeaderText, SplitsAtAnyLineEndAndRefusesNamelessLines) {
    CurlHeaderList list;
    EXPECT_TRUE(AppendHeaderText(list, "A: 1\r\nB: 2\nX-Smuggled: 3\rEmpty:\r\n\r\n", false));
    std::vector<std::string> lines;
    for (curl_slist* node = list.Get(); node != nullptr; node = node->next) {
        lines.emplace_back(node->data);
    }
    // curl drops a header given as "Name:" and sends an empty one only for "Name;", hence the
    // changed ending.
    EXPECT_EQ(lines, (std::vector<std::string>{"A: 1", "B: 2", "X-Smuggled: 3", "Empty;"}));

    // The last argument decides whether a nameless line fails the call or is skipped.
    CurlHeaderList refused;
    EXPECT_FALSE(AppendHeaderText(refused, "A: 1\r\nno colon", false));
    CurlHeaderList skipped;
    EXPECT_TRUE(AppendHeaderText(skipped, "A: 1\r\nno colon\r\n: nameless", true));
    ASSERT_NE(skipped.Get(), nullptr);
    EXPECT_EQ(skipped.Get()->next, nullptr);
}

// The reasons the program's Chinese messages carry: common failures in Chinese whatever
// curl's buffer says; any other in curl's words, the buffer's first.
TEST(FailureReason, CommonFailuresAreSaidInChinese) {
    char buffer[CURL_ERROR_SIZE] = "Could not connect to server: Connection refused";
    EXPECT_EQ(FailureReason(CURLE_COULDNT_CONNECT, buffer), "无法连接服务器");
    EXPECT_EQ(FailureReason(CURLE_OPERATION_TIMEDOUT, buffer), "超时");
    EXPECT_EQ(FailureReason(CURLE_PEER_FAILED_VERIFICATION, buffer), "服务器证书验证失败");
    EXPECT_EQ(FailureReason(CURLE_FTP_WEIRD_PASV_REPLY, buffer), buffer);
    char empty[CURL_ERROR_SIZE] = "";
    EXPECT_EQ(FailureReason(CURLE_FTP_WEIRD_PASV_REPLY, empty),
              curl_easy_strerror(CURLE_FTP_WEIRD_PASV_REPLY));
}

}  // namespace
}  // namespace corvane::net::detail
