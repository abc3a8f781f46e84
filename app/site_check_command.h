#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "form/app_context.h"
#include "session/browser_session.h"

namespace corvane::app {

// Starts the one browser without a window (选择框_无界面 checked, as a user starts it with
// 按钮3) and waits, at most `readyBound`, until its first page has loaded. False when it did
// not start or show a page in time; the reason is then in 标签_浏览器提示.
bool StartHeadlessBrowser(form::AppContext& context, session::BrowserSession& session,
                          std::chrono::milliseconds readyBound = std::chrono::seconds(30));

// `corvane --check-site [AUTHOR_ID]`: starts as a window's run starts on the program folder
// below `executableFolder` (its lock, data/config.ini, the edit boxes saved in
// data/setsoft.ini, read only), tries every reading rule of the site once with a headless
// browser (CheckSite), prints the table on standard output, closes the browser and returns
// the exit status: 0 when every rule found what it reads, 1 otherwise, and 1 without
// touching anything when another copy runs on the folder. Needs no display; curl must be
// set up by the caller.
int RunSiteCheck(const std::filesystem::path& executableFolder, std::string_view authorArgument);

}  // namespace corvane::app
