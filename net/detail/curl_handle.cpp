/*
 * Makes easy handles that are either fully configured or null, and grows header lists node by
 * node.
 */
#include "net/detail/curl_handle.h"

#include <string>
#include <utility>

#include "net/tls_trust.h"

namespace corvane::net::detail {

CurlEasy MakeEasyHandle() {
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        return nullptr;
    }
    CURL* handle = easy.get();
    // The chain stops at the first setting that fails, and easy then frees the handle on return.
    const bool ok =
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        ApplyTlsTrust(handle);
    return ok ? std::move(easy) : nullptr;
}

bool CurlHeaderList::Append(std::string_view line) {
    // libcurl needs a null-terminated text, which a string_view does not promise. The result
    // replaces head_ only when it is not null, or the nodes already held would be lost.
    curl_slist* appended = curl_slist_append(head_, std::string(line).c_str());
    if (appended == nullptr) {
        return false;
    }
    head_ = appended;
    return true;
}

}  // namespace corvane::net::detail
