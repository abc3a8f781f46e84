#pragma once

#include <string>
#include <string_view>
#include <vector>

// How the author monitor reads its list and the addresses of the site's author pages.
namespace corvane::collect {

// The list text without blank lines: one leading and one trailing CR LF dropped, then
// every CR at a line's start and every LF at a line's end removed (the pattern
// "(?:^\r|\n$)", case-insensitive, multi-line, all matches).
std::string TrimAuthorList(std::string_view text);

// The entries one pass visits, in order: the lines of the trimmed list, each once at its
// first place, without blank ones and without stray CR or LF at their ends. Empty for an
// empty list.
std::vector<std::string> AuthorEntries(std::string_view listText);

// The author id in a home address: the text after `siteDomain` + "/home/" up to the next
// "/", "?" or "#", or to the end; empty when the address has no such part.
std::string AuthorIdOf(std::string_view address, std::string_view siteDomain);

// The author's video page, whose script asks the video-list API for the newest videos.
std::string AuthorVideoPageAddress(std::string_view siteHost, std::string_view authorId);

}  // namespace corvane::collect
