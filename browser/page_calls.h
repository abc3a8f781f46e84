#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "browser/kit_types.h"

// Calls on one page, named by its session id. A session that does not exist (no
// browser, a closed page) answers at once with the empty result. Selectors are CSS
// selectors; an invalid one gives the empty result.
namespace corvane::browser {

inline constexpr std::chrono::milliseconds kDefaultLoadWait{30000};

// Starts loading `address` and returns at once; true when the browser got the order.
bool form_forward_url(SessionId session, std::string_view address);

// Waits until the page's current document has loaded, then, when `text` is not empty,
// until the page's HTML contains it; at most `bound` in all. True when both happened.
bool form_page_wait_loaded(SessionId session, std::string_view text,
                           std::chrono::milliseconds bound = kDefaultLoadWait);

// False while the page is loading (and for a page that does not exist).
bool form_page_isloaded(SessionId session);

// Reloads the page; returns at once.
bool form_refresh(SessionId session);

// The address of the page's current document.
std::string form_get_page_url(SessionId session);

// The document as HTML: its doctype followed by the outer HTML of its root element.
std::string form_get_html(SessionId session);

// MD5 (lower-case hex) of form_get_html; empty when there is no HTML to read.
std::string form_get_page_md5(SessionId session);

// Scrolls down by `distance` pixels (up when negative). Mode 0 jumps; mode 1 scrolls
// with a mouse-wheel gesture over the middle of the page, as a person would, for pages
// that load more content only on user input.
bool form_page_vscroll(SessionId session, long long distance, int mode);

// Scrolls to the vertical position `position` (a large value reaches the end).
bool form_page_scroll_pos(SessionId session, long long position);

// Sets the page's title, which its window or tab shows.
bool form_set_window_title(SessionId session, std::string_view title);

// Number of elements matching the selector.
int form_dom_count(SessionId session, std::string_view selector);

// Outer HTML / visible text of match number `match` (counted from 1; 0 reads the first
// match too); empty when there is no such match.
std::string form_dom_outerhtml(SessionId session, std::string_view selector, int match);
std::string form_dom_gettext(SessionId session, std::string_view selector, int match);

// True when at least one element matches.
bool form_dom_isexist(SessionId session, std::string_view selector);

// Evaluates `expression`, a script written into the program itself, in the page and
// gives its value when that is a string: empty for any other value, for a script that
// throws and for a page that does not exist. Never pass text from outside as the
// expression; a script that wants a value of the page returns it as text (JSON.stringify)
// for the caller to read as data.
std::string form_page_eval_text(SessionId session, std::string_view expression);

}  // namespace corvane::browser
