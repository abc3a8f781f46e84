#include "dedup/tencent_download_check.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "net/tls_trust.h"
#include "tests/support/local_http_server.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/test_certificate_authority.h"

namespace corvane::dedup {
namespace {

class TencentCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(authority_.Ok());
        ASSERT_TRUE(net::SetTrustedCaBundle(authority_.CaCertificatePath()));
        server_.Routes().Get("/x/search/",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 std::lock_guard lock(mutex_);
                                 targets_.push_back(request.target);
                                 response.set_content(page_, "text/html; charset=utf-8");
                             });
        ASSERT_TRUE(server_.Start());
    }
    void TearDown() override { net::SetTrustedCaBundle({}); }

    std::unique_ptr<form::AppContext> Context(std::string host) {
        form::AppConfig config;
        config.hosts.tencentHost = std::move(host);
        return std::make_unique<form::AppContext>("/nonexistent", config, ui_);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }

    // Used by the server's handler: declared first, so it outlives the server.
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::string page_;
    test_support::TestCertificateAuthority authority_;
    test_support::LocalHttpServer server_{authority_};
    form::RecordingUiServices ui_;
    std::string title_ = "Ab 标题";
};

TEST_F(TencentCheckTest, CountsLookAlikesOfTheTitle) {
    struct Case {
        std::string page;
        int count;
    };
    const Case cases[] = {
        {"<p>nothing here</p>", 0},
        {"<p>ab 标题</p>", 1},  // letters in another case still count
        {"Ab 标题Ab 标题 and AB 标题", 3},
    };
    for (const Case& c : cases) {
        page_ = c.page;
        auto context = Context(Host());
        EXPECT_EQ(TencentLookAlikes(*context, title_), c.count) << c.page;
    }
    std::lock_guard lock(mutex_);
    ASSERT_EQ(targets_.size(), 3u);
    EXPECT_EQ(targets_[0], "/x/search/?q=%41%62%20%E6%A0%87%E9%A2%98&stag=0&smartbox_ab=");
    EXPECT_EQ(TencentSearchUrl("v.qq.com", "ab"),
              "https://v.qq.com/x/search/?q=%61%62&stag=0&smartbox_ab=");
}

TEST_F(TencentCheckTest, FailsOpen) {
    page_ = title_;
    server_.Stop();
    auto context = Context(Host());
    EXPECT_EQ(TencentLookAlikes(*context, title_), 0);

    auto unconfigured = Context("");
    EXPECT_EQ(TencentLookAlikes(*unconfigured, title_), std::nullopt);
}

}  // namespace
}  // namespace corvane::dedup
