#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/form/app_config.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_certificate_authority.h"

// What suites that drive the browser session share: a local HTTPS site standing in for
// the sites the program opens, trusted by Chromium only through the configured extra
// switches of the test's own configuration.
namespace corvane::session::testing {

class SecureTestSite {
public:
    SecureTestSite() : server_(authority_) {}

    httplib::Server& Routes() { return server_.Routes(); }
    bool Start() { return authority_.Ok() && server_.Start(); }

    // host:port, as SiteHost and HaokanHost are configured.
    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
    std::string Url(const std::string& path) const { return "https://" + Host() + path; }
    std::vector<test_support::RecordedRequest> Requests() const { return server_.Requests(); }

    // Every host of the configuration on this site, and the switch that trusts its key.
    form::AppConfig Config() const {
        form::AppConfig config;
        config.hosts.siteHost = Host();
        config.hosts.haokanHost = Host();
        config.browser.extraArgs = {"--ignore-certificate-errors-spki-list=" +
                                    authority_.ServerSpkiSha256Base64()};
        return config;
    }

    void Html(const std::string& path, const std::string& html) {
        server_.Routes().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html; charset=utf-8");
        });
    }

private:
    test_support::TestCertificateAuthority authority_;
    test_support::LocalHttpServer server_;
};

// Polls `condition` every 50 ms for up to `bound`.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace corvane::session::testing
