#pragma once

#include <string>
#include <string_view>

#include "browser/intercept_calls.h"
#include "browser/kit_types.h"
#include "browser/library_calls.h"
#include "browser/page_calls.h"
#include "browser/view_calls.h"

// The browser kit: drives Chromium over the DevTools protocol on a pair of pipes
// (--remote-debugging-pipe; no debugging port is opened). One kit per process; its
// calls are safe from any thread. A call on a worker whose stop was requested ends
// with util::WorkerStopped at its next wait; every other failure is an empty result.
//
// This header has the start-up and browser calls and includes the page, interception,
// view and library calls.
namespace corvane::browser {

// Sets the browser program (empty: kDefaultBrowserPath) and the ready and lost
// handlers for every later start. True when the program exists and can be run.
bool form_global_init(std::string browserPath, SessionHandler onReady, SessionHandler onLost);

// Starts one browser showing `startAddress` (empty: a blank page). Returns once the
// browser answers; the ready handler follows when its first page is usable. On failure
// (Chromium missing, no display for a window, Chromium ending at once) the result
// carries the reason and no browser is left running.
BrowserStartResult form_browser_start(std::string_view startAddress,
                                      const BrowserStartOptions& options);

// The session id of the browser's active page: the newest page (a popup or new tab
// as soon as it opens), another page when the active one closes; 0 for none.
SessionId form_get_active_session_id(BrowserId browser);

// Makes the page the active one and brings it to the front.
bool form_active_page(SessionId session);

// Closes the browser that shows the page; waiting calls on its pages return at once.
bool form_close_browser(SessionId session);

// Closes every browser of the kit.
void form_close_browsers();

// Changes the bounds of the kit's waits (KitTimeouts).
void form_set_timeouts(const KitTimeouts& timeouts);

}  // namespace corvane::browser
