#pragma once

#include <string>
#include <string_view>

namespace corvane::util::detail {

// Rewrites a pattern of the program's ECMAScript-like dialect into PCRE2 syntax with the
// same meaning, for a pattern compiled with PCRE2_UTF, PCRE2_ALT_BSUX,
// PCRE2_ALLOW_EMPTY_CLASS and PCRE2_DOLLAR_ENDONLY:
// - "." matches any character but a line end ("\n", "\r", U+2028, U+2029);
// - in multi-line mode "^" and "$" hold at the start and end of the text and next to any
//   of those line ends, "\r\n" included on both sides, as in ECMAScript;
// - an escaped letter that the dialect gives no meaning stands for itself ("\A" is "A"),
//   "\v" is the vertical tab, and "[" inside a class is a plain character.
// Anything else passes through, and PCRE2 reports what is malformed.
std::string TranslatePattern(std::string_view pattern, bool multiline);

}  // namespace corvane::util::detail
