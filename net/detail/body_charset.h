#pragma once

#include <string>
#include <string_view>

namespace corvane::net::detail {

// The charset a "<meta ... charset=NAME" in the first 1024 bytes of a page declares, as
// written; empty when there is none.
std::string DeclaredCharset(std::string_view body);

// A response body as the program's UTF-8 text. A declared charset other than exactly
// "gbk" or "gb2312" decodes it by that name. Otherwise, and when the name is unknown, the
// body is read as GBK, the encoding such pages are in, unless it already is valid UTF-8.
std::string ResponseBodyText(std::string_view body);

}  // namespace corvane::net::detail
