#include "net/detail/body_charset.h"

#include <optional>

#include "util/charset.h"
#include "util/regex_object.h"

namespace corvane::net::detail {

namespace {
constexpr size_t kCharsetSearchBytes = 1024;
}  // namespace

std::string DeclaredCharset(std::string_view body) {
    // The pattern runs in UTF-8 mode, and 1024 bytes may end inside a character or be GBK.
    // A meta tag is ASCII, so bytes outside ASCII only need to stay non-word characters.
    std::string subject(body.substr(0, kCharsetSearchBytes));
    for (char& c : subject) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            c = '?';
        }
    }
    util::RegexObject meta;
    if (!meta.Create(R"(<meta.+?charset=[^\w]?([-\w]+))", subject)) {
        return {};
    }
    return meta.SubMatchText(1, 1);
}

std::string ResponseBodyText(std::string_view body) {
    const std::string charset = DeclaredCharset(body);
    if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
        if (std::optional<std::string> decoded = util::ToUtf8From(body, charset)) {
            return *std::move(decoded);
        }
    }
    if (charset.empty() && util::IsValidUtf8(body)) {
        return std::string(body);
    }
    return util::GbkToUtf8(body);
}

}  // namespace corvane::net::detail
