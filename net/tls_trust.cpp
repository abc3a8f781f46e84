#include "net/tls_trust.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/detail/curl_handle.h"
#include "platform/stdio_file.h"

namespace corvane::net {

namespace {

struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, CertificateFree>;

struct TrustedSet {
    std::vector<Certificate> authorities;
};

// Every set ever installed stays alive: an easy handle set up with one may still be
// connecting while start-up installs the next. Start-up sets the bundle once, so this
// holds one or two entries in practice.
struct TrustRegistry {
    std::mutex mutex;
    std::vector<std::unique_ptr<const TrustedSet>> installed;
    const TrustedSet* current = nullptr;
};

TrustRegistry& Registry() {
    // Never destroyed: requests on detached threads may still use it while the process exits.
    static auto* registry = new TrustRegistry;
    return *registry;
}

CURLcode AddAuthorities(CURL*, void* sslContext, void* userData) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (const Certificate& authority : static_cast<const TrustedSet*>(userData)->authorities) {
        // A certificate that is already in the store is not an error worth failing for.
        X509_STORE_add_cert(store, authority.get());
    }
    return CURLE_OK;
}

}  // namespace

bool SetTrustedCaBundle(const std::filesystem::path& pemFile) {
    TrustRegistry& registry = Registry();
    if (pemFile.empty()) {
        std::lock_guard lock(registry.mutex);
        registry.current = nullptr;
        return true;
    }
    const platform::StdioFile file = platform::OpenStdioFile(pemFile, "rb");
    if (!file) {
        return false;
    }
    auto set = std::make_unique<TrustedSet>();
    while (X509* certificate = PEM_read_X509(file.get(), nullptr, nullptr, nullptr)) {
        set->authorities.emplace_back(certificate);
    }
    if (set->authorities.empty()) {
        return false;
    }
    std::lock_guard lock(registry.mutex);
    registry.current = set.get();
    registry.installed.push_back(std::move(set));
    return true;
}

// Declared with the easy-handle owners, which apply it to every handle they make.
bool detail::ApplyTlsTrust(CURL* easy) {
    const TrustedSet* current = nullptr;
    {
        std::lock_guard lock(Registry().mutex);
        current = Registry().current;
    }
    bool ok = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (ok && current != nullptr) {
        ok = curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddAuthorities) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, current) == CURLE_OK;
    }
    return ok;
}

}  // namespace corvane::net
