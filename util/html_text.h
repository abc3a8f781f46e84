#pragma once

#include <string>
#include <string_view>

namespace corvane::util {

// Removes exactly what the regular-expression object removes with the pattern
//   <script[\s\S]*?</script>|<style[\s\S]*?</style>|<[^>]+>|&.{1,8};
// and its defaults: script and style blocks, every tag and every "&...;" entity of 1 to 8
// characters, ASCII letters of "script" and "style" in any case. It does so in one pass
// whatever the input, where a backtracking engine would search to the end again from every
// unclosed tag. Broken UTF-8 bytes come back as U+FFFD, as from the regular-expression object.
std::string StripHtml(std::string_view html);

}  // namespace corvane::util
