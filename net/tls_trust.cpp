#include "net/tls_trust.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "net/detail/curl_handle.h"
#include "platform/stdio_file.h"

namespace corvane::net {

namespace {

struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, CertificateFree>;

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using CertificateStore = std::unique_ptr<X509_STORE, StoreFree>;

// What every TLS connection of the process verifies against. Each transfer runs on a multi
// handle of its own, so libcurl's cache of the system bundle never meets a second
// connection: left to itself it reads and parses the whole bundle (some 140 authorities,
// about 15 ms and 240,000 allocations) for every connection. One store, parsed once and
// shared by reference, ends that; OpenSSL locks a store for use from many threads.
struct TrustedSet {
    // The system locations plus the given authorities; null when the system locations
    // could not be read, and libcurl then loads them itself for each connection, failing
    // with its own message as it always did.
    CertificateStore store;
    // Added to the store libcurl loaded when there is no shared store.
    std::vector<Certificate> authorities;
};

// Every set ever installed stays alive: an easy handle set up with one may still be
// connecting while start-up installs the next. Start-up sets the bundle once, so this
// holds two or three entries in practice.
struct TrustRegistry {
    std::mutex mutex;
    std::vector<std::unique_ptr<const TrustedSet>> installed;
    const TrustedSet* systemOnly = nullptr;
    const TrustedSet* current = nullptr;
};

TrustRegistry& Registry() {
    // Never destroyed: requests on detached threads may still use it while the process exits.
    static auto* registry = new TrustRegistry;
    return *registry;
}

struct SystemLocations {
    std::string file;
    std::string folder;
};

// The bundle and folder libcurl was built to use when a handle names none.
SystemLocations CurlDefaultLocations() {
    SystemLocations locations;
    const detail::CurlEasy probe(curl_easy_init());
    if (!probe) {
        return locations;
    }
    char* file = nullptr;
    char* folder = nullptr;
    if (curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &file) == CURLE_OK && file != nullptr) {
        locations.file = file;
    }
    if (curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &folder) == CURLE_OK && folder != nullptr) {
        locations.folder = folder;
    }
    return locations;
}

// Null when a system location that libcurl would read cannot be: libcurl then reports it.
CertificateStore LoadSystemStore() {
    const SystemLocations locations = CurlDefaultLocations();
    if (locations.file.empty() && locations.folder.empty()) {
        return nullptr;
    }
    CertificateStore store(X509_STORE_new());
    if (!store) {
        return nullptr;
    }
    if (!locations.file.empty() && X509_STORE_load_file(store.get(), locations.file.c_str()) != 1) {
        return nullptr;
    }
    // The folder is looked into lazily, by the hash of each issuer a chain needs.
    if (!locations.folder.empty() &&
        X509_STORE_load_path(store.get(), locations.folder.c_str()) != 1) {
        return nullptr;
    }
    // What libcurl sets on the store it loads: a trusted intermediate ends a chain too.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

std::unique_ptr<TrustedSet> MakeSet(std::vector<Certificate> authorities) {
    auto set = std::make_unique<TrustedSet>();
    set->store = LoadSystemStore();
    if (set->store) {
        for (const Certificate& authority : authorities) {
            // A certificate that is already in the store is not an error worth failing for.
            X509_STORE_add_cert(set->store.get(), authority.get());
        }
    }
    set->authorities = std::move(authorities);
    return set;
}

CURLcode UseSharedStore(CURL*, void* sslContext, void* userData) {
    // The context takes a reference of its own.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext),
                            static_cast<const TrustedSet*>(userData)->store.get());
    return CURLE_OK;
}

CURLcode AddAuthorities(CURL*, void* sslContext, void* userData) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (const Certificate& authority : static_cast<const TrustedSet*>(userData)->authorities) {
        X509_STORE_add_cert(store, authority.get());
    }
    return CURLE_OK;
}

// The set a new handle uses; the system set is loaded on first use, under the lock, so
// concurrent first requests parse the bundle once.
const TrustedSet& CurrentSet() {
    TrustRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    if (registry.current != nullptr) {
        return *registry.current;
    }
    if (registry.systemOnly == nullptr) {
        registry.installed.push_back(MakeSet({}));
        registry.systemOnly = registry.installed.back().get();
    }
    return *registry.systemOnly;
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
    std::vector<Certificate> authorities;
    while (X509* certificate = PEM_read_X509(file.get(), nullptr, nullptr, nullptr)) {
        authorities.emplace_back(certificate);
    }
    if (authorities.empty()) {
        return false;
    }
    std::unique_ptr<TrustedSet> set = MakeSet(std::move(authorities));
    std::lock_guard lock(registry.mutex);
    registry.current = set.get();
    registry.installed.push_back(std::move(set));
    return true;
}

// Declared with the easy-handle owners, which apply it to every handle they make.
bool detail::ApplyTlsTrust(CURL* easy) {
    const TrustedSet& set = CurrentSet();
    bool ok = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (!ok) {
        return false;
    }
    if (set.store) {
        // The store replaces the one libcurl would have filled, so it is told to fill none.
        // A TLS proxy keeps its own locations and gets the shared store in the same way.
        return curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &UseSharedStore) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &set) == CURLE_OK;
    }
    if (!set.authorities.empty()) {
        return curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddAuthorities) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &set) == CURLE_OK;
    }
    return true;
}

}  // namespace corvane::net
