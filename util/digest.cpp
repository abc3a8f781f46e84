/*
 * Pulls chunks from a callback into one OpenSSL context and writes the final digest as lower-case
 * hex. Bytes in memory arrive as a single chunk, a file as blocks of up to 65536 bytes. An OpenSSL
 * failure yields an empty string, which no successful digest can be, so the file variant can turn
 * it into nullopt.
 */
#include "util/digest.h"

#include <array>
#include <fstream>
#include <memory>

#include <openssl/evp.h>

namespace corvane::util {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

std::string ToHex(const unsigned char* bytes, unsigned length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        // High half first: 0xA7 becomes "a7".
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

// Feeds chunks from `next` until it returns false; empty result when OpenSSL fails.
template <typename NextChunk>
std::string DigestHex(const EVP_MD* algorithm, NextChunk&& next) {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) {
        return {};
    }
    std::string_view chunk;
    while (next(chunk)) {
        if (EVP_DigestUpdate(context.get(), chunk.data(), chunk.size()) != 1) {
            return {};
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return {};
    }
    return ToHex(digest.data(), length);
}

std::string DigestOfBytes(const EVP_MD* algorithm, std::string_view bytes) {
    bool fed = false;
    return DigestHex(algorithm, [&](std::string_view& chunk) {
        if (fed) {
            return false;
        }
        chunk = bytes;
        fed = true;
        return true;
    });
}

}  // namespace

std::string Md5Hex(std::string_view bytes) { return DigestOfBytes(EVP_md5(), bytes); }

std::string Sha256Hex(std::string_view bytes) { return DigestOfBytes(EVP_sha256(), bytes); }

std::optional<std::string> Sha256HexOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::array<char, 1 << 16> buffer{};
    bool readFailed = false;
    std::string hex = DigestHex(EVP_sha256(), [&](std::string_view& chunk) {
        in.read(buffer.data(), buffer.size());
        // A short last block sets eofbit and failbit but not badbit, so its bytes still count. A
        // file of 70000 bytes gives chunks of 65536 and 4464, then an empty one that ends the
        // loop.
        if (in.bad()) {
            readFailed = true;
            return false;
        }
        chunk = std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount()));
        return !chunk.empty();
    });
    // After a read error DigestHex still finishes, with a digest of only the blocks before it; the
    // flag keeps that from being returned as the file's.
    if (readFailed || hex.empty()) {
        return std::nullopt;
    }
    return hex;
}

}  // namespace corvane::util
