#include "browser/browser_kit.h"

#include <utility>

#include "browser/detail/kit.h"

namespace corvane::browser {

using detail::Kit;

bool form_global_init(std::string browserPath, SessionHandler onReady, SessionHandler onLost) {
    return Kit::Instance().GlobalInit(std::move(browserPath), std::move(onReady),
                                      std::move(onLost));
}

BrowserStartResult form_browser_start(std::string_view startAddress,
                                      const BrowserStartOptions& options) {
    return Kit::Instance().StartBrowser(startAddress, options);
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
    return browser != 0 && kit.CloseBrowser(browser);
}

void form_close_browsers() {
    Kit::Instance().CloseAllBrowsers();
}

void form_set_timeouts(const KitTimeouts& timeouts) {
    Kit::Instance().SetTimeouts(timeouts);
}

}  // namespace corvane::browser
