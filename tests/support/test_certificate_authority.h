#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace corvane::test_support {

// A certificate authority made up at test time, and one server certificate it signed for
// 127.0.0.1 and localhost. Everything is written as PEM into a private temporary folder
// that goes away with the object. Keys are P-256, so making one takes milliseconds.
class TestCertificateAuthority {
public:
    TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // False when OpenSSL failed to make or write anything; the paths are then unusable.
    bool Ok() const { return ok_; }

    const std::filesystem::path& CaCertificatePath() const { return caCertificate_; }
    const std::filesystem::path& ServerCertificatePath() const { return serverCertificate_; }
    const std::filesystem::path& ServerKeyPath() const { return serverKey_; }

    // Base64 of the SHA-256 of the server key's DER SubjectPublicKeyInfo, the form that
    // Chromium's --ignore-certificate-errors-spki-list takes.
    const std::string& ServerSpkiSha256Base64() const { return spkiHash_; }

private:
    TempDir dir_{"corvane-ca"};
    std::filesystem::path caCertificate_;
    std::filesystem::path serverCertificate_;
    std::filesystem::path serverKey_;
    std::string spkiHash_;
    bool ok_ = false;
};

}  // namespace corvane::test_support
