#pragma once

#include <string>
#include <string_view>

// How the cover-picture request splits an address. A missing scheme means http; all three
// look at a lower-cased copy of the address to find the host.
namespace corvane::net::detail {

// The host, lower case, without its port: "HTTPS://Img.Example.com:8443/a" → "img.example.com".
std::string UrlHostOf(std::string_view url);

// The port the address names, else 443 for an "https" address and 80 for anything else.
int UrlPortOf(std::string_view url);

// Everything from the first '/' after the host to the end, query and fragment included,
// in its own case; "/" when there is none.
std::string UrlPathOf(std::string_view url);

}  // namespace corvane::net::detail
