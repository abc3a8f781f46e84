/*
 * Builds a two-certificate chain in memory with OpenSSL and writes it out as PEM files, all inside
 * the constructor. It makes both keys, signs the authority with its own key, then signs the server
 * certificate with the authority's key, and finally writes the files and hashes the server's
 * public key. The order matters, because the server certificate copies its issuer name and
 * authority key identifier from the finished authority. Each failing step returns early and leaves
 * ok_ false, so Ok() has to be asked before the paths or the hash are used.
 */
#include "tests/support/test_certificate_authority.h"

#include <cstdio>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace corvane::test_support {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePtr = std::unique_ptr<X509, CertificateFree>;
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

KeyPtr MakeKey() {
    return KeyPtr(EVP_EC_gen("P-256"));
}

// Adds one v3 extension in OpenSSL's configuration syntax, with `issuer` as the issuer
// context so that authorityKeyIdentifier can be filled in.
bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    // The context has no configuration database, so a value must be complete in itself and cannot
    // refer to a named section. The "hash" value is computed from the certificate's public key,
    // which therefore has to be set before this is called.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    // X509_add_ext stores its own copy, so the extension is freed here whether or not adding
    // worked. Position -1 appends it.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// Returns a certificate that is not yet usable: it has no issuer, extensions or signature. The
// caller adds these in that order and signs last, because the signature covers everything else.
// Serials must differ between certificates of one issuer, hence 1 and 2 below.
CertificatePtr MakeCertificate(EVP_PKEY* subjectKey, const char* commonName, long serial) {
    CertificatePtr certificate(X509_new());
    if (!certificate) {
        return nullptr;
    }
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // An hour of slack on both sides keeps clock differences from mattering.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600);
    X509_set_pubkey(certificate.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Corvane tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return certificate;
}

// Writes one object per file: a certificate that is not null wins and the key is then ignored, so
// pass null for the certificate to write the key.
bool WritePem(const std::filesystem::path& path, X509* certificate, EVP_PKEY* key) {
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return false;
    }
    if (certificate != nullptr) {
        return PEM_write_X509(file.get(), certificate) == 1;
    }
    // With no cipher given, the private key is written unencrypted and can be loaded without a
    // passphrase.
    return PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

std::string SpkiSha256Base64(EVP_PKEY* key) {
    // With a null pointer, i2d_PUBKEY allocates the buffer itself. It is released right after
    // hashing, before the result is checked, so both outcomes free it.
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    if (length <= 0) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const bool hashed = EVP_Digest(der, static_cast<size_t>(length), digest, &digestLength,
                                   EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    if (!hashed) {
        return {};
    }
    // Base64 turns every three bytes, or a started group, into four characters, and
    // EVP_EncodeBlock adds a null. For the 32 bytes of SHA-256 that is 4 * (34 / 3) + 1 = 45; the
    // resize then cuts the null off and leaves 44.
    std::string encoded(4 * ((digestLength + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                                        static_cast<int>(digestLength));
    encoded.resize(static_cast<size_t>(written));
    return encoded;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority() {
    if (dir_.Path().empty()) {
        return;
    }
    caCertificate_ = dir_.Path() / "ca.pem";
    serverCertificate_ = dir_.Path() / "server.pem";
    serverKey_ = dir_.Path() / "server-key.pem";

    KeyPtr caKey = MakeKey();
    KeyPtr serverKey = MakeKey();
    if (!caKey || !serverKey) {
        return;
    }

    CertificatePtr ca = MakeCertificate(caKey.get(), "Corvane Test Authority", 1);
    if (!ca) {
        return;
    }
    // The authority is self-signed, so its issuer is its own subject.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    if (!AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
        return;
    }

    CertificatePtr server = MakeCertificate(serverKey.get(), "127.0.0.1", 2);
    if (!server) {
        return;
    }
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    // "keyid:always" fails unless the issuer already carries a subject key identifier, which is
    // why the authority got its own above. The signing key is the authority's, not the server's.
    // X509_sign returns the signature's size, so 0 means failure.
    if (!AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(server.get(), ca.get(), NID_key_usage,
                      "critical,digitalSignature,keyEncipherment") ||
        !AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !AddExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        !AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0) {
        return;
    }

    if (!WritePem(caCertificate_, ca.get(), nullptr) ||
        !WritePem(serverCertificate_, server.get(), nullptr) ||
        !WritePem(serverKey_, nullptr, serverKey.get())) {
        return;
    }
    spkiHash_ = SpkiSha256Base64(serverKey.get());
    ok_ = !spkiHash_.empty();
}

}  // namespace corvane::test_support
