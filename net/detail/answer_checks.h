#pragma once

#include <string>
#include <string_view>

#include <curl/curl.h>

// What a download must not take for the file it asked for. Internal to the net layer.
namespace corvane::net::detail {

inline constexpr std::string_view kWebPageRefusal = "the server answered a web page, not the file";

// True for an answer that is a web page or an API error rather than a file: a
// Content-Type of text/html or application/json, or, without any Content-Type, a body
// whose first bytes (after blanks and a byte-order mark) open an HTML document. A video
// labelled text/plain or application/octet-stream is believed.
bool IsWebPageAnswer(std::string_view head, std::string_view firstBodyBytes);

// True when the answer carries a Content-Encoding other than identity. The downloaders
// ask for none, and an encoded body written to disk is not the file.
bool HasContentEncoding(std::string_view head);

// The reason of a transfer that ended with `code`, in libcurl's own words where it has
// more to say than the code (`errorBuffer`, filled through CURLOPT_ERRORBUFFER).
std::string TransferFailure(CURLcode code, const char* errorBuffer);

}  // namespace corvane::net::detail
