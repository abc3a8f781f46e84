#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "form/app_config.h"
#include "form/app_context.h"
#include "session/browser_session.h"
#include "tests/support/eventually.h"
#include "tests/support/local_http_server.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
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

// One site, one program context in a fresh run folder and one browser session over them
// for every test of a suite. Suites of one executable that build on this share its storage,
// which holds because suites run one after another and each tears down what it set up.
class BrowserSessionSuite : public ::testing::Test {
protected:
    // A new site with the pages `addPages` puts on it, started, and the program context
    // over it in a fresh run folder named after `runFolderPrefix`.
    static void SetUpSiteAndContext(const std::function<void(SecureTestSite&)>& addPages,
                                    std::string_view runFolderPrefix);
    // The session over that context, initialised and with its commands registered.
    static void SetUpSession(SessionTimings timings = {});
    static void TearDownTestSuite();

    static inline std::unique_ptr<SecureTestSite> site_;
    static inline bool siteStarted_ = false;
    static inline std::unique_ptr<test_support::TempDir> runFolder_;
    static inline std::unique_ptr<form::RecordingUiServices> ui_;
    static inline std::unique_ptr<form::AppContext> context_;
    static inline std::unique_ptr<BrowserSession> session_;
};

}  // namespace corvane::session::testing
