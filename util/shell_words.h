#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::util {

// Splits a line into words the way a POSIX shell does, without expanding anything:
// blanks separate words, '...' is literal, "..." keeps blanks and honours \" \\ \$ \`,
// a backslash outside quotes escapes the next character. An unterminated quote runs to
// the end of the line.
std::vector<std::string> SplitShellWords(std::string_view line);

}  // namespace corvane::util
