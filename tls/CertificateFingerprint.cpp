// SHA-256 fingerprints of certificates.
#include "tls/CertificateFingerprint.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "Basekit/Hex.h"

namespace kx::tls {

// Turns a certificate into one text form of its SHA-256 digest: bytes ab and cd become "ab:cd", so
// 32 bytes give 32 * 2 digits and 31 colons, 95 characters. The file variant parses a PEM file and
// passes the result to the same function, so both give the same form. A failure throws instead of
// returning an empty text.
std::string certificateFingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1)
        throw std::runtime_error("cannot hash the certificate");
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        if (i > 0)
            text += ':';
        text.append(hex::kPairs[digest[i]].data(), 2);
    }
    return text;
}

bool sameFingerprint(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string certificateFileFingerprint(const std::string& path) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    // PEM_read_X509 skips blocks of other kinds, so a key may stand before the certificate.
    const std::unique_ptr<X509, void (*)(X509*)> certificate(
        PEM_read_X509(file.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!certificate)
        throw std::runtime_error(path + " holds no PEM certificate");
    return certificateFingerprint(certificate.get());
}

} // namespace kx::tls
