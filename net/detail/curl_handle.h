#pragma once

#include <memory>
#include <string_view>

#include <curl/curl.h>

// Owners of libcurl's C handles. Internal to the net layer.
namespace corvane::net::detail {

struct CurlEasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

// A fresh easy handle with the settings every request of the program shares: no signals
// (requests run on many threads), HTTP/1.1 only, http and https only (also for redirects),
// and certificate checks against the trusted authorities. Null when libcurl cannot make
// one or the trust settings cannot be applied.
CurlEasy MakeEasyHandle();

// Turns certificate and host-name checks on for the server and any TLS proxy, against the
// system store plus the authorities given to SetTrustedCaBundle (tls_trust.h).
bool ApplyTlsTrust(CURL* easy);

// A header list built one line at a time; owns its nodes.
class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList() { curl_slist_free_all(head_); }
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    // False when libcurl could not allocate the node; the list is unchanged then.
    bool Append(std::string_view line);
    curl_slist* Get() const { return head_; }

private:
    curl_slist* head_ = nullptr;
};

}  // namespace corvane::net::detail
