#pragma once

#include <string>
#include <string_view>

// Expressions the kit evaluates in a page. Every text from outside (selectors, titles,
// texts to look for) enters the script as a JSON string literal, never as script text,
// and every expression catches its own errors, so a bad selector gives the empty answer.
namespace corvane::browser::detail::page_scripts {

// `text` as a JSON string literal, which is also a JavaScript string literal.
std::string Quote(std::string_view text);

std::string DocumentHtml();
std::string DocumentAddress();
std::string HtmlContains(std::string_view text);
std::string ScrollBy(long long distance);
std::string ScrollTo(long long position);
std::string ViewportCenter();
std::string SetTitle(std::string_view title);
std::string CountMatches(std::string_view selector);
std::string MatchExists(std::string_view selector);
// Match number n counts from 1; 0 reads the first match as well.
std::string MatchOuterHtml(std::string_view selector, int n);
std::string MatchText(std::string_view selector, int n);

}  // namespace corvane::browser::detail::page_scripts
