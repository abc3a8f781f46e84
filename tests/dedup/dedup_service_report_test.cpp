#include "dedup/dedup_service_report.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/local_http_server.h"
#include "tests/support/recording_ui_services.h"
#include "util/digest.h"

namespace corvane::dedup {
namespace {

const std::string kSalt = "0123456789abcdefghijkl";

// The service's side: a sign header whose digest is MD5(salt + timestamp).
bool SignIsValid(const httplib::Request& request) {
    const std::string sign = request.get_header_value("sign");
    const std::size_t at = sign.find('@');
    return at == 32 && sign.size() == 43 &&
           util::Md5Hex(kSalt + sign.substr(33)) == sign.substr(0, 32);
}

class DedupReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Routes().Post(
            "/xigua", [this](const httplib::Request& request, httplib::Response& response) {
                validSigns_ += SignIsValid(request) ? 1 : 0;
                std::lock_guard lock(mutex_);
                seen_.push_back({request.method, request.target, request.headers, request.body});
                response.set_content("{\"code\":0}", "application/json");
            });
        ASSERT_TRUE(server_.Start());
    }

    form::AppConfig Config(std::string host, std::string salt) {
        form::AppConfig config;
        config.hosts.dedupHost = std::move(host);
        config.secrets.signingSalt = std::move(salt);
        return config;
    }

    std::vector<test_support::RecordedRequest> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // Written by the server's handler, which records before it answers: declared first.
    std::mutex mutex_;
    std::vector<test_support::RecordedRequest> seen_;
    std::atomic<int> validSigns_{0};
    test_support::LocalHttpServer server_;
    form::RecordingUiServices ui_;
};

TEST_F(DedupReportTest, PostsTheBodyWithAValidSignToXigua) {
    EXPECT_EQ(DedupServiceUrl("dedup.example", kTaskReportPort), "http://dedup.example:9000/xigua");
    EXPECT_EQ(DedupServiceUrl("dedup.example", kFeedReportPort), "http://dedup.example:8899/xigua");

    form::AppContext context("/nonexistent", Config("127.0.0.1", kSalt), ui_);
    DedupReporter reporter(
        context,
        [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); },
        [this](int port) { return port == kTaskReportPort ? server_.Port() : -1; });
    const std::string body = "{\"title\":\"标题\",\"视频id\":\"6912345678901234567\"}";
    reporter.Report(kTaskReportPort, body);

    const auto requests = Seen();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/xigua");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].headers.find("sign")->second,
              util::Md5Hex(kSalt + "1700000000") + "@1700000000");
    EXPECT_EQ(validSigns_.load(), 1);
}

TEST_F(DedupReportTest, WithoutHostOrSaltNothingGoesOutAndTheLogSaysSoOnce) {
    const std::pair<form::AppConfig, const char*> cases[] = {
        {Config("", kSalt), "未配置去重服务地址，不发送去重记录\r\n"},
        {Config("127.0.0.1", ""), "未配置去重服务签名密钥，不发送去重记录\r\n"},
    };
    for (const auto& [config, log] : cases) {
        form::AppContext context("/nonexistent", config, ui_);
        context.Form().SetChecked("选择框_输出日志", true);
        DedupReporter reporter(context, {}, [this](int) { return server_.Port(); });
        reporter.Report(kTaskReportPort, "{}");
        reporter.Report(kFeedReportPort, "{}");
        EXPECT_EQ(context.Form().Text("编辑框_日志"), log);
    }
    EXPECT_TRUE(Seen().empty());
}

}  // namespace
}  // namespace corvane::dedup
