/*
 * Rewrites header names, looks up header values, and turns Set-Cookie lines into a cookie text
 * that can be merged with older cookies. Header blocks are cut at CR LF and handled line by line.
 * CollectSetCookieLine leaves "; " behind each pair so that calls can follow one another, and
 * TrimCookieSeparator has to finish the text, as CollectSetCookies does. ResponseHeaderValue
 * ignores the case of names, whereas HeaderValueOf and CollectSetCookieLine do not.
 */
#include "net/detail/header_helpers.h"

#include <algorithm>
#include <vector>

#include "net/detail/ascii_text.h"
#include "util/text.h"

namespace corvane::net::detail {

namespace {

constexpr std::string_view kCrLf = "\r\n";

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string CapitaliseName(std::string_view name) {
    std::string result(name);
    bool pieceStart = true;
    for (char& c : result) {
        if (pieceStart) {
            c = UpperAscii(c);
        }
        // Set after the current character is handled, so the one behind a '-' is raised next:
        // "x-api-key" becomes "X-Api-Key".
        pieceStart = c == '-';
    }
    return result;
}

// A text ending with ";" after trimming gets a blank, so its last pair splits off cleanly.
std::string PrepareCookieText(std::string_view text) {
    // "a=1;" becomes "a=1; ", which splits into "a=1" alone; without the blank the semicolon would
    // stay part of the value.
    std::string prepared(util::Trim(text));
    if (!prepared.empty() && prepared.back() == ';') {
        prepared += ' ';
    }
    return prepared;
}

std::string_view CookieName(std::string_view pair) {
    // Without a '=' the find gives npos, and the whole pair serves as the name.
    return util::Trim(pair.substr(0, pair.find('=')));
}

}  // namespace

std::string NormalizeHeaderNames(std::string_view headers) {
    std::string result;
    for (std::string_view line : SplitAt(headers, kCrLf)) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        if (!result.empty()) {
            result += kCrLf;
        }
        result += CapitaliseName(line.substr(0, colon));
        result += line.substr(colon);
    }
    return result;
}

std::string HeaderValueOf(std::string_view headers, std::string_view name) {
    for (std::string_view line : SplitAt(headers, kCrLf)) {
        if (!line.starts_with(name)) {
            continue;
        }
        const std::string marker = std::string(name) + ": ";
        const size_t at = line.rfind(marker);
        // The first line starting with the name settles the result: if no blank follows the colon
        // it is empty, and later lines are not tried.
        return at == std::string_view::npos ? std::string()
                                            : std::string(line.substr(at + marker.size()));
    }
    return {};
}

void CollectSetCookieLine(std::string_view line, std::string& cookieText) {
    const size_t nameEnd = line.find(": ");
    if (nameEnd == std::string_view::npos || line.substr(0, nameEnd) != "Set-Cookie") {
        return;
    }
    std::string item;
    if (line.find(';') != std::string_view::npos) {
        item = util::TextBetween(line, "Set-Cookie:", ";");
    } else {
        item = RemoveAllIgnoreCase(line, "Set-Cookie:");
    }
    if (!cookieText.empty() && !cookieText.ends_with("; ")) {
        cookieText += "; ";
    }
    cookieText += util::Trim(item);
    cookieText += "; ";
}

void CollectSetCookies(std::string_view rawHeaders, std::string& cookieText) {
    for (std::string_view line : SplitAt(rawHeaders, kCrLf)) {
        CollectSetCookieLine(line, cookieText);
    }
    TrimCookieSeparator(cookieText);
}

void TrimCookieSeparator(std::string& cookieText) {
    if (cookieText.ends_with("; ")) {
        cookieText.resize(cookieText.size() - 2);
    }
}

std::string MergeCookies(std::string& oldCookies, std::string_view newCookies) {
    const std::string oldText = PrepareCookieText(oldCookies);
    const std::string newText = PrepareCookieText(newCookies);
    // The pieces are views into newText and oldText, so both must live until joined is built.
    std::vector<std::string_view> merged = SplitAt(newText, "; ");
    for (std::string_view oldPair : SplitAt(oldText, "; ")) {
        const std::string_view name = CookieName(oldPair);
        // The check also covers old pairs already added, so of two old pairs with one name the
        // first stays.
        if (std::none_of(merged.begin(), merged.end(),
                         [name](std::string_view pair) { return CookieName(pair) == name; })) {
            merged.push_back(oldPair);
        }
    }
    std::string joined;
    for (std::string_view pair : merged) {
        // Deleted pairs are dropped only after the name check, because they must first keep their
        // old values out: old "a=1; b=2" with new "a=deleted" gives "b=2".
        if (pair.ends_with("=deleted")) {
            continue;
        }
        joined += pair;
        joined += "; ";
    }
    TrimCookieSeparator(joined);
    oldCookies = util::DedupeItems(joined, "; ");
    return oldCookies;
}

std::string ResponseHeaderValue(std::string_view head, std::string_view name) {
    for (std::string_view line : SplitAt(head, "\r\n")) {
        // The first colon ends the name, so further colons stay in the value; a status line such
        // as "HTTP/1.1 200 OK" has none and is passed over.
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            EqualsIgnoreCase(util::Trim(line.substr(0, colon)), name)) {
            return std::string(util::Trim(line.substr(colon + 1)));
        }
    }
    return {};
}

}  // namespace corvane::net::detail
