#include "util/secret_mask.h"

#include <algorithm>
#include <utility>

namespace corvane::util {

SecretMask::SecretMask(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {
    std::erase_if(secrets_, [](const std::string& secret) { return secret.empty(); });
    // Longest first: a secret that contains another is hidden whole, not left with the
    // rest of its characters around the shorter one's mask.
    std::sort(secrets_.begin(), secrets_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string SecretMask::Apply(std::string_view text) const {
    std::string masked(text);
    for (const std::string& secret : secrets_) {
        for (std::size_t at = masked.find(secret); at != std::string::npos;
             at = masked.find(secret, at + kMask.size())) {
            masked.replace(at, secret.size(), kMask);
        }
    }
    return masked;
}

}  // namespace corvane::util
