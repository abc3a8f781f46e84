#pragma once

#include <string>
#include <string_view>

// Header and cookie rules shared by the three request mechanisms. Texts are CR LF
// separated header blocks as the mechanisms send and receive them.
namespace corvane::net::detail {

// Drops every line without ':' and capitalises the name of the others: each '-'
// separated piece starts upper case, the rest keeps its case ("content-TYPE: x" becomes
// "Content-TYPE: x"). Lines are joined with CR LF, without one after the last.
std::string NormalizeHeaderNames(std::string_view headers);

// The value in the first line that starts with `name` (case-sensitive): the text after
// the last `name` + ": " in that line; empty when there is none.
std::string HeaderValueOf(std::string_view headers, std::string_view name);

// The value of the first line of a response head named `name` (compared without case),
// trimmed; empty when there is none. What the downloaders read Content-* fields with.
std::string ResponseHeaderValue(std::string_view head, std::string_view name);

// The one-line rule of the cookie collection: for a line named exactly "Set-Cookie",
// appends its first name=value pair and "; " to `cookieText` (attributes are dropped).
// Other lines leave it alone. A non-empty `cookieText` not yet ending in "; " first gets
// that separator, so pairs a caller left in it stay apart from new ones.
void CollectSetCookieLine(std::string_view line, std::string& cookieText);

// Applies CollectSetCookieLine to every line of `rawHeaders`, then removes the trailing
// "; ": "Set-Cookie: a=1; path=/" and "Set-Cookie: b=2" give "a=1; b=2".
void CollectSetCookies(std::string_view rawHeaders, std::string& cookieText);

// Removes one trailing "; " left by CollectSetCookieLine.
void TrimCookieSeparator(std::string& cookieText);

// New values win and cookies set to "deleted" drop out: the new pairs, then every old
// pair whose name the new ones lack, without pairs ending in "=deleted" and without exact
// repeats. The result is also written into `oldCookies`.
std::string MergeCookies(std::string& oldCookies, std::string_view newCookies);

}  // namespace corvane::net::detail
