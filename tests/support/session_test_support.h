#pragma once

#include <string>
#include <vector>

#include "app/form/app_config.h"
#include "tests/support/eventually.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_certificate_authority.h"

// What suites that drive the browser session share: a local HTTPS site standing in for
// the sites the program opens, trusted by Chromium only through the configured extra
// switches of the test's own configuration.
namespace corvane::session::testing {

using test_support::Eventually;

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
    form::AppConfig Config() const;

    void Html(const std::string& path, const std::string& html);

private:
    test_support::TestCertificateAuthority authority_;
    test_support::LocalHttpServer server_;
};

}  // namespace corvane::session::testing
