#pragma once

#include <string>
#include <string_view>

namespace corvane::util {

// Removes script and style blocks, every tag and every "&...;" entity of 1 to 8
// characters, with the regular-expression object's defaults.
std::string StripHtml(std::string_view html);

}  // namespace corvane::util
