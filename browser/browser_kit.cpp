/*
 * Forwards the public browser calls to the one Kit instance, which holds the state. Two calls add
 * work of their own: a start settles the profile folder and logs a failure, and a close by session
 * first finds the browser behind the page.
 */
#include "browser/browser_kit.h"

#include <filesystem>
#include <utility>

#include "browser/detail/kit.h"
#include "browser/detail/kit_log.h"
#include "browser/library_calls.h"

namespace corvane::browser {

using detail::Kit;

bool form_global_init(std::string browserPath, SessionHandler onReady, SessionHandler onLost) {
    return Kit::Instance().GlobalInit(std::move(browserPath), std::move(onReady),
                                      std::move(onLost));
}

BrowserStartResult form_browser_start(std::string_view startAddress,
                                      const BrowserStartOptions& options) {
    BrowserStartResult result;
    const std::filesystem::path profile(options.profileFolder);
    const std::filesystem::path runDir = form_run_dir();
    // With run folder /r, the profile p1 becomes /r/p1. Absolute and empty folders pass unchanged,
    // as does a relative one when there is no run folder.
    if (profile.is_relative() && !profile.empty() && !runDir.empty()) {
        BrowserStartOptions placed = options;
        placed.profileFolder = (runDir / profile).string();
        result = Kit::Instance().StartBrowser(startAddress, placed);
    } else {
        result = Kit::Instance().StartBrowser(startAddress, options);
    }
    if (!result.Ok()) {
        detail::KitLog("browser start failed: " + result.error);
    }
    return result;
}

SessionId form_get_active_session_id(BrowserId browser) {
    return Kit::Instance().ActiveSession(browser);
}

bool form_active_page(SessionId session) {
    return Kit::Instance().ActivatePage(session);
}

bool form_close_browser(SessionId session) {
    auto& kit = Kit::Instance();
    const BrowserId browser = kit.BrowserOf(session);
    // Id 0 stands for no browser, so a session without one gives false and closes nothing.
    return browser != 0 && kit.CloseBrowser(browser);
}

void form_close_browsers() {
    Kit::Instance().CloseAllBrowsers();
}

void form_set_timeouts(const KitTimeouts& timeouts) {
    Kit::Instance().SetTimeouts(timeouts);
}

}  // namespace corvane::browser
