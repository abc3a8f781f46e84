/*
 * Reads sizes and offsets out of header values, leaving -1 where no number starts. The digit test
 * guards each LeadingInteger call, so a "*" or a minus sign counts as unknown instead of being
 * converted.
 */
#include "net/detail/content_range.h"

#include <string>

#include "net/detail/ascii_text.h"
#include "net/detail/header_helpers.h"
#include "util/text.h"

namespace corvane::net::detail {

namespace {

bool StartsWithDigit(std::string_view text) {
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

}  // namespace

ContentRange ParseContentRange(std::string_view value) {
    ContentRange range;
    if (!StartsWithIgnoreCase(value, "bytes ")) {
        return range;
    }
    value = util::Trim(value.substr(6));
    if (StartsWithDigit(value)) {
        range.first = util::LeadingInteger(value);
    }
    const size_t slash = value.find('/');
    // A slash in last place is fine: the rest is then empty and total stays -1.
    if (slash != std::string_view::npos && StartsWithDigit(value.substr(slash + 1))) {
        range.total = util::LeadingInteger(value.substr(slash + 1));
    }
    return range;
}

std::int64_t ContentLength(std::string_view head) {
    const std::string value = ResponseHeaderValue(head, "Content-Length");
    return StartsWithDigit(value) ? util::LeadingInteger(value) : -1;
}

}  // namespace corvane::net::detail
