#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::util {

// Lower-case hexadecimal digests, through OpenSSL's EVP interface.
std::string Md5Hex(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);

// SHA-256 of a file's content, read in blocks; nullopt when it cannot be read.
std::optional<std::string> Sha256HexOfFile(const std::filesystem::path& file);

}  // namespace corvane::util
