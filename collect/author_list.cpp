#include "collect/author_list.h"

#include <algorithm>

#include "util/regex_object.h"
#include "util/text.h"

namespace corvane::collect {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string TrimAuthorList(std::string_view text) {
    if (text.starts_with(kLineEnd)) {
        text.remove_prefix(kLineEnd.size());
    }
    if (text.ends_with(kLineEnd)) {
        text.remove_suffix(kLineEnd.size());
    }
    util::RegexObject blankLines;
    if (!blankLines.Create("(?:^\\r|\\n$)", text)) {
        return std::string(text);
    }
    return blankLines.Replace();
}

std::vector<std::string> AuthorEntries(std::string_view listText) {
    const std::string list = TrimAuthorList(util::DedupeItems(listText, kLineEnd));
    std::vector<std::string> entries;
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto end = rest.find(kLineEnd);
        // The pattern leaves a stray CR or LF beside an entry that had several blank
        // lines around it ("\r\n\r\na\r\n\r\n" trims to "\na\r"): such an entry would
        // name no author and be skipped every pass.
        const std::string entry(util::Trim(rest.substr(0, end), "\r\n"));
        if (!entry.empty() && std::find(entries.begin(), entries.end(), entry) == entries.end()) {
            entries.push_back(entry);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + kLineEnd.size());
    }
    return entries;
}

std::string AuthorIdOf(std::string_view address, std::string_view siteDomain) {
    const std::string mark = std::string(siteDomain) + "/home/";
    const auto start = address.find(mark);
    if (start == std::string_view::npos) {
        return {};
    }
    std::string_view id = address.substr(start + mark.size());
    // A home address copied without its trailing "/" (or with a query) names the same
    // author: reading up to the "/" only would visit a page made of the whole address.
    return std::string(id.substr(0, id.find_first_of("/?#")));
}

std::string AuthorVideoPageAddress(std::string_view siteHost, std::string_view authorId) {
    return "https://" + std::string(siteHost) + "/home/" + std::string(authorId) +
           "/video/?preActiveKey=home";
}

}  // namespace corvane::collect
