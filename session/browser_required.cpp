/*
 * Gates browser commands: a live or starting browser passes silently, otherwise the user gets a
 * message.
 */
#include "session/browser_required.h"

namespace corvane::session {

bool BrowserAvailableOrSaySo(form::AppContext& context, const BrowserSession& browser) {
    if (browser.HasLiveBrowser() || browser.Starting()) {
        return true;
    }
    context.Ui().ShowMessage(kNoBrowserMessage);
    return false;
}

}  // namespace corvane::session
