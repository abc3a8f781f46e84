#pragma once

#include <filesystem>

namespace corvane::net {

// Adds the certificate authorities of a PEM file to the system store for every request
// started afterwards; an empty path goes back to the system store alone. Certificate and
// host-name checks are always on; this only widens whom they trust. False when the file
// cannot be read or holds no certificate, and the previous setting then stays.
bool SetTrustedCaBundle(const std::filesystem::path& pemFile);

}  // namespace corvane::net
