#include "tests/support/session_test_support.h"

namespace corvane::session::testing {

form::AppConfig SecureTestSite::Config() const {
    form::AppConfig config;
    config.hosts.siteHost = Host();
    config.hosts.haokanHost = Host();
    config.browser.extraArgs = {"--ignore-certificate-errors-spki-list=" +
                                authority_.ServerSpkiSha256Base64()};
    return config;
}

void SecureTestSite::Html(const std::string& path, const std::string& html) {
    test_support::ServeHtml(server_.Routes(), path, html);
}

}  // namespace corvane::session::testing
