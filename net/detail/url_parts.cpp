/*
 * Cuts host, port and path out of an address by text search. UrlHostOf and UrlPortOf share one
 * lower-cased host text, and UrlPathOf finds that host again in the original address to keep the
 * path's case.
 */
#include "net/detail/url_parts.h"

#include "net/detail/ascii_text.h"
#include "util/text.h"

namespace corvane::net::detail {

namespace {

// The host text with its port, as the lower-cased address shows it.
std::string HostWithPort(std::string_view url) {
    std::string lower = ToLowerAscii(url);
    // The added slash gives the search below an end mark when the address has no path.
    if (!lower.ends_with('/')) {
        lower += '/';
    }
    if (!lower.starts_with("https://") && lower.find("http://") == std::string::npos) {
        lower = "http://" + lower;
    }
    const std::string_view scheme = lower.starts_with("https://") ? "https://" : "http://";
    return util::TextBetween(lower, scheme, "/");
}

}  // namespace

std::string UrlHostOf(std::string_view url) {
    const std::string host = HostWithPort(url);
    return host.substr(0, host.find(':'));
}

int UrlPortOf(std::string_view url) {
    const std::string host = HostWithPort(url);
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        const long long port = util::LeadingInteger(std::string_view(host).substr(colon + 1));
        // A port above 65535 comes back as 0, not as the scheme's default.
        return port > 65535 ? 0 : static_cast<int>(port);
    }
    return StartsWithIgnoreCase(url, "https") ? 443 : 80;
}

std::string UrlPathOf(std::string_view url) {
    const std::string host = UrlHostOf(url);
    const size_t hostAt = FindIgnoreCase(url, host);
    if (host.empty() || hostAt == std::string_view::npos) {
        return "/";
    }
    const size_t slash = url.find('/', hostAt);
    return slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
}

}  // namespace corvane::net::detail
