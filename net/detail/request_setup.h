#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "net/detail/curl_handle.h"

// Setting up an easy handle the way the three request mechanisms share. Internal.
namespace corvane::net::detail {

// How many redirects a request follows at most when it follows them at all.
constexpr long kMaxRedirects = 10;

// A plain GET of `address` with `headers` (which must outlive the transfer), following
// redirects when `followRedirects` is set. What the downloaders' requests start from.
bool PrepareGet(CURL* easy, const std::string& address, const CurlHeaderList& headers,
                bool followRedirects);

// Sets the method of `methodCode` and the body. The body must outlive the transfer.
// HEAD never carries a body; GET carries one only when `bodyForGet` is set.
bool ApplyMethodAndBody(CURL* easy, int methodCode, const std::string& body, bool bodyForGet);

// Adds one header line to the list. "Name: value" goes as it is; a line with nothing after
// its colon goes as an empty header ("Name:" alone would make libcurl drop the header).
// False for a line without a name before a colon, or when allocation fails.
bool AppendHeaderLine(CurlHeaderList& list, std::string_view line);

// Adds every non-empty line of a header text. Lines are split at CR and LF alike, so no
// stray line end can smuggle a header in. Returns false when a line is refused;
// `skipInvalid` passes over lines without a name and keeps going.
bool AppendHeaderText(CurlHeaderList& list, std::string_view headers, bool skipInvalid);

// libcurl adds Accept, Expect and (for bodies) Content-Type lines of its own; this keeps
// them off the wire unless the caller's lines already carry them.
bool SuppressUnaskedHeaders(CurlHeaderList& list, std::string_view sentHeaders);

// The proxy a request for a plain or TLS address goes through, picked from a proxy list
// in the platform's "scheme=host:port" form ("http=p:8080", "p:3128", separated by ';'
// or blanks). An entry for the address's scheme wins over one without a scheme. Empty
// when the list names none.
std::string PickProxy(std::string_view proxyList, bool https);

// Points the handle at `proxy` ("host:port", a plain HTTP proxy); empty means direct.
bool ApplyProxy(CURL* easy, std::string_view proxy);

// The same timeout for each phase: connect (with name resolution and TLS set-up) and any
// stretch in which nothing is sent or received.
bool ApplyTimeouts(CURL* easy, long long milliseconds);

// Refuses an answer whose announced size is above `bytes` before its body comes; the
// capture's own limit (ResponseCapture::SetBodyLimit) catches bodies without a size.
bool ApplySizeLimit(CURL* easy, std::size_t bytes);

// Why a transfer failed, for the program's Chinese messages: the common failures in
// Chinese words; any other in curl's own words, the handle's error buffer when it holds
// them (ApplyErrorBuffer), else the general text of the code.
bool ApplyErrorBuffer(CURL* easy, char (&buffer)[CURL_ERROR_SIZE]);
std::string FailureReason(CURLcode code, const char (&buffer)[CURL_ERROR_SIZE]);

}  // namespace corvane::net::detail
