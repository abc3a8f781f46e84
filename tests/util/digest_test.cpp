/*
 * Checks MD5 and SHA-256 hex digests against published vectors, and the digest of a file against
 * that of the same bytes in memory.
 */
#include "util/digest.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane::util {
namespace {

TEST(Digest, KnownVectors) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, FileDigestMatchesBytesAndMissingFileHasNone) {
    test_support::TempDir dir("corvane-digest");
    const auto path = dir.Path() / "content.bin";
    std::string content(200000, 'x');
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(Sha256HexOfFile(path), Sha256Hex(content));
    std::filesystem::remove(path);
    EXPECT_EQ(Sha256HexOfFile(path), std::nullopt);
}

}  // namespace
}  // namespace corvane::util
