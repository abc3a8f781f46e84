#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::util {

// Hides configured secrets in text that leaves the program's memory, such as a log file.
class SecretMask {
public:
    static constexpr std::string_view kMask = "***";

    // Empty secrets are ignored: they would match everywhere and hide nothing.
    explicit SecretMask(std::vector<std::string> secrets = {});

    // `text` with every occurrence of every secret replaced by kMask.
    std::string Apply(std::string_view text) const;

private:
    std::vector<std::string> secrets_;
};

}  // namespace corvane::util
