/*
 * Sets up and takes down what browser session suites share, each layer built on the one before:
 * site, context, session. SetUpSiteAndContext must run before SetUpSession, which dereferences the
 * context.
 */
#include "tests/support/session_test_support.h"

#include "browser/browser_kit.h"

namespace corvane::session::testing {

form::AppConfig SecureTestSite::Config() const {
    form::AppConfig config;
    config.hosts.siteHost = Host();
    config.hosts.siteDomain = Host();
    config.hosts.haokanHost = Host();
    // Chromium overlooks certificate errors only for chains holding this public key, so other
    // hosts are still checked.
    config.browser.extraArgs = {"--ignore-certificate-errors-spki-list=" +
                                authority_.ServerSpkiSha256Base64()};
    // The downloader fetches from the site too (what a page's player asked for).
    config.caBundle = authority_.CaCertificatePath();
    return config;
}

void SecureTestSite::Html(const std::string& path, const std::string& html) {
    test_support::ServeHtml(server_.Routes(), path, html);
}

void BrowserSessionSuite::SetUpSiteAndContext(const std::function<void(SecureTestSite&)>& addPages,
                                              std::string_view runFolderPrefix) {
    site_ = std::make_unique<SecureTestSite>();
    addPages(*site_);
    // Started before Config() is called below, because the configured hosts contain the server's
    // port. A failed start doesn't end the setup; siteStarted_ keeps the result.
    siteStarted_ = site_->Start();
    runFolder_ = std::make_unique<test_support::TempDir>(runFolderPrefix);
    ui_ = std::make_unique<form::RecordingUiServices>();
    context_ = std::make_unique<form::AppContext>(runFolder_->Path(), site_->Config(), *ui_);
}

void BrowserSessionSuite::SetUpSession(SessionTimings timings) {
    session_ = std::make_unique<BrowserSession>(*context_, timings);
    session_->Initialise();
    session_->RegisterCommands();
}

void BrowserSessionSuite::TearDownTestSuite() {
    // Reverse order of construction, so nothing outlives what it was built from. Resetting an
    // empty pointer does nothing, so a suite without a session can pass through here too.
    session_.reset();
    browser::form_close_browsers();
    context_.reset();
    ui_.reset();
    runFolder_.reset();
    site_.reset();
}

}  // namespace corvane::session::testing
