/*
 * Builds JavaScript expressions as text; nothing is run here. Each script passes its body through
 * Guarded, so an exception in the page becomes a fallback value of the kind the script normally
 * yields, or null for ViewportCenter. Caller text enters a script only through Quote.
 */
#include "browser/detail/page_scripts.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace corvane::browser::detail::page_scripts {

namespace {

std::string Index(int n) {
    // Callers count matches from 1 and JavaScript from 0: 3 gives "2", while 1, 0 and negative
    // numbers all give "0".
    return std::to_string(n > 0 ? n - 1 : 0);
}

std::string Guarded(const std::string& body, const char* fallback) {
    // The body needs its own `return`, and its constants stay local to the arrow function.
    // `fallback` is JavaScript source, so an empty string is passed as two quote characters.
    return "(() => { try { " + body + " } catch (e) { return " + fallback + "; } })()";
}

}  // namespace

std::string Quote(std::string_view text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The JSON writer adds the surrounding quotes and escapes inner ones, so a"b becomes "a\"b",
    // which is a valid JavaScript string literal too.
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string DocumentHtml() {
    // outerHTML of the root element does not include the doctype, so that is serialized separately
    // and put in front.
    return Guarded(
        "const d = document; const t = d.doctype ? new "
        "XMLSerializer().serializeToString(d.doctype) "
        ": ''; return t + (d.documentElement ? d.documentElement.outerHTML : '');",
        "''");
}

std::string DocumentAddress() {
    return Guarded("return String(location.href);", "''");
}

std::string HtmlContains(std::string_view text) {
    return Guarded("const e = document.documentElement; return !!e && e.outerHTML.includes(" +
                       Quote(text) + ");",
                   "false");
}

std::string ScrollBy(long long distance) {
    return Guarded("window.scrollBy(0, " + std::to_string(distance) + "); return true;", "false");
}

std::string ScrollTo(long long position) {
    return Guarded(
        "window.scrollTo(window.scrollX, " + std::to_string(position) + "); return true;", "false");
}

std::string ViewportCenter() {
    return Guarded("return [window.innerWidth / 2, window.innerHeight / 2];", "null");
}

std::string SetTitle(std::string_view title) {
    return Guarded("document.title = " + Quote(title) + "; return true;", "false");
}

std::string CountMatches(std::string_view selector) {
    return Guarded("return document.querySelectorAll(" + Quote(selector) + ").length;", "0");
}

std::string MatchExists(std::string_view selector) {
    return Guarded("return document.querySelector(" + Quote(selector) + ") !== null;", "false");
}

std::string MatchOuterHtml(std::string_view selector, int n) {
    // An index past the last match gives undefined, which the test below turns into an empty
    // string.
    return Guarded("const e = document.querySelectorAll(" + Quote(selector) + ")[" + Index(n) +
                       "]; return e ? e.outerHTML : '';",
                   "''");
}

std::string MatchText(std::string_view selector, int n) {
    // Elements that are not HTML, such as SVG ones, have no innerText, so their textContent is
    // used.
    return Guarded("const e = document.querySelectorAll(" + Quote(selector) + ")[" + Index(n) +
                       "]; if (!e) return ''; const t = e.innerText; "
                       "return typeof t === 'string' ? t : (e.textContent || '');",
                   "''");
}

}  // namespace corvane::browser::detail::page_scripts
