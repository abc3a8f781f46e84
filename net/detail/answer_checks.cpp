/*
 * Judges a response by its head and first body bytes, and words the reason when a transfer fails.
 * Both header checks read their field through ResponseHeaderValue, so a missing field and an empty
 * one look the same to them.
 */
#include "net/detail/answer_checks.h"

#include "net/detail/ascii_text.h"
#include "net/detail/header_helpers.h"
#include "util/text.h"

namespace corvane::net::detail {

namespace {

// The media type without parameters, lower case: "Text/HTML; charset=utf-8" → "text/html".
std::string MediaType(std::string_view head) {
    const std::string type = ResponseHeaderValue(head, "Content-Type");
    return ToLowerAscii(util::Trim(std::string_view(type).substr(0, type.find(';'))));
}

}  // namespace

bool IsWebPageAnswer(std::string_view head, std::string_view firstBodyBytes) {
    const std::string type = MediaType(head);
    // A labelled answer is decided by its label alone. The body is looked at only when the type is
    // empty, which also covers a value such as "; charset=utf-8", where nothing stands before the
    // semicolon.
    if (!type.empty()) {
        return type == "text/html" || type == "application/json";
    }
    std::string_view body = firstBodyBytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    }
    body = util::Trim(body, " \t\r\n");
    return StartsWithIgnoreCase(body, "<!doctype html") || StartsWithIgnoreCase(body, "<html");
}

bool HasContentEncoding(std::string_view head) {
    const std::string encoding = ResponseHeaderValue(head, "Content-Encoding");
    return !encoding.empty() && !EqualsIgnoreCase(encoding, "identity");
}

std::string TransferFailure(CURLcode code, const char* errorBuffer) {
    if (errorBuffer != nullptr && errorBuffer[0] != '\0') {
        return errorBuffer;
    }
    return curl_easy_strerror(code);
}

}  // namespace corvane::net::detail
