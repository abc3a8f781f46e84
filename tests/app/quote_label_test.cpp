/*
 * Clicks the quote label and checks what its caption becomes, with a local HTTP server playing the
 * quote service. The fixture puts the address into the configuration and registers the label's
 * command, which must happen before a click. The caption is polled, as the answer may come after
 * the click has returned.
 */
#include "app/quote_label.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "net/curl_global.h"
#include "tests/support/local_http_server.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::app {
namespace {

using namespace std::chrono_literals;

struct QuoteFixture {
    explicit QuoteFixture(std::string quoteUrl)
        : context(run.Path(), Config(std::move(quoteUrl)), ui), label(context) {
        context.Form().SetChecked("选择框_输出日志", true);
        label.RegisterCommand();
    }
    static form::AppConfig Config(std::string quoteUrl) {
        form::AppConfig config;
        config.hosts.quoteUrl = std::move(quoteUrl);
        return config;
    }
    bool WaitForCaption(const std::string& expected) {
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
            if (context.Form().Text("标签_发布百家") == expected)
                return true;
        }
        return false;
    }
    // The order matters: context is built from run and ui, and label from context, and they are
    // destroyed in reverse.
    test_support::TempDir run{"corvane-quote"};
    form::RecordingUiServices ui;
    form::AppContext context;
    QuoteLabel label;
};

TEST(QuoteLabel, APressShowsTheServicesAnswerAndAFailureLeavesItEmpty) {
    net::CurlGlobal curl;
    test_support::LocalHttpServer server;
    server.Routes().Get("/quote", [](const httplib::Request& request, httplib::Response& response) {
        // A request without the encode parameter gets a different text, so a wrong query shows up
        // in the caption too.
        response.set_content(request.has_param("encode") ? "生活明朗，万物可爱。" : "wrong query",
                             "text/plain; charset=utf-8");
    });
    ASSERT_TRUE(server.Start());

    QuoteFixture fixture(server.BaseUrl() + "/quote");
    fixture.context.Form().Click("标签_发布百家");
    EXPECT_TRUE(fixture.WaitForCaption("生活明朗，万物可爱。"));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/quote?encode=text");

    server.Stop();  // nobody answers now
    fixture.context.Form().Click("标签_发布百家");
    // The caption still held the first answer, so reaching the empty text proves that the failed
    // fetch cleared it.
    EXPECT_TRUE(fixture.WaitForCaption(""));
}

TEST(QuoteLabel, WithoutAConfiguredAddressNothingIsFetched) {
    QuoteFixture fixture("");
    std::string caption = fixture.context.Form().Text("标签_发布百家");
    fixture.context.Form().Click("标签_发布百家");
    EXPECT_EQ(fixture.context.Form().Text("标签_发布百家"), caption);
    // The click is not silent: the log box must name the missing setting.
    EXPECT_NE(fixture.context.Form().Text("编辑框_日志").find("QuoteUrl"), std::string::npos);
}

}  // namespace
}  // namespace corvane::app
