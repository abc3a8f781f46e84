#pragma once

#include <string_view>

#include "form/app_context.h"
#include "session/browser_session.h"

namespace corvane::session {

// What a user hears who starts work that reads pages before a browser runs.
inline constexpr std::string_view kNoBrowserMessage = "请先启动浏览器";

// For the commands that work in the browser: true when a browser runs or is being started
// (its pages follow once it is up). Otherwise a message box says to start one, and the
// command must not start: its passes would find nothing and say nothing.
bool BrowserAvailableOrSaySo(form::AppContext& context, const BrowserSession& browser);

}  // namespace corvane::session
