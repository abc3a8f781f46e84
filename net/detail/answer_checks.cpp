#include "net/detail/answer_checks.h"

#include "net/detail/ascii_text.h"
#include "net/detail/header_helpers.h"

namespace corvane::net::detail {

namespace {

// The media type without parameters, lower case: "Text/HTML; charset=utf-8" → "text/html".
std::string MediaType(std::string_view head) {
    std::string type = ResponseHeaderValue(head, "Content-Type");
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.pop_back();
    }
    for (char& c : type) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return type;
}

}  // namespace

bool IsWebPageAnswer(std::string_view head, std::string_view firstBodyBytes) {
    const std::string type = MediaType(head);
    if (!type.empty()) {
        return type == "text/html" || type == "application/json";
    }
    std::string_view body = firstBodyBytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    }
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == '\r' ||
                             body.front() == '\n')) {
        body.remove_prefix(1);
    }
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
