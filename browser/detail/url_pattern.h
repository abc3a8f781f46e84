#pragma once

#include <string_view>

namespace corvane::browser::detail {

// Whether `url` matches a Fetch request pattern the way Chromium itself matches it:
// '*' stands for any text, a run of n '?' for at most n characters (so a '?' also
// matches nothing), and '\' makes the next character plain. The kit has to know which
// of the patterns it set made the browser pause a request, so it must agree with the
// browser's own matching rather than with the protocol's description of it.
bool MatchesUrlPattern(std::string_view pattern, std::string_view url);

}  // namespace corvane::browser::detail
