// Self-signed certificates with OpenSSL 3: the key is written first, with mode
// 0600 from the moment it exists, then the certificate.
#include "tls/SelfSignedCertificate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kx::tls {
namespace {

// Makes a key and a certificate signed with it, and stores both as new PEM files.
// writeSelfSignedCertificate checks the name and both paths before it generates anything, then
// builds the certificate in memory and writes the files through writePem. The OpenSSL objects are
// held by smart pointers, so the exceptions thrown by fail release them. On disk the pair is kept
// whole: a file that cannot be written is removed, and the key goes too when the certificate
// fails.
template <typename T, void (*Free)(T*)> struct Freer {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// A DNS name of letters, digits, '-' and '.', as a subjectAltName may hold.
bool isHostName(const std::string& name) {
    // The name becomes part of a file path and of an extension's value, so the characters allowed
    // below leave out '/' and ',', which would change the meaning of either.
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-')
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.'))
            return false;
    return true;
}

void addExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, as it signs itself. The "hash" value reads
    // the subject's public key from this context, so the key must be set before that extension is
    // added.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    // X509_add_ext stores a copy, so the extension made here is still freed by its pointer.
    if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1)
        fail("cannot add a certificate extension");
}

CertPtr makeCertificate(EVP_PKEY* key, const std::string& name, bool isAddress, int validDays) {
    CertPtr certificate(X509_new());
    if (!certificate)
        fail("out of memory");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    // A random serial, so that two pairs made for one name are told apart.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        fail("no random bytes for the serial number");
    // With the top bit clear the number fits 16 bytes in DER, which would otherwise put a zero
    // byte in front: 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    // The offset is in seconds from now: 365 days give 86400 * 365 = 31536000. The 60L makes the
    // whole product a long.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 60L * 60 * 24 * validDays);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    // Issuer and subject must be equal in a self-signed certificate, so the subject is filled in
    // first.
    X509_set_issuer_name(certificate.get(), subject);
    addExtension(certificate.get(), NID_subject_alt_name, (isAddress ? "IP:" : "DNS:") + name);
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's size, hence 0 for failure.
    if (X509_sign(certificate.get(), key, EVP_sha256()) == 0)
        fail("cannot sign the certificate");
    return certificate;
}

// Opens path for writing only when nothing is there yet (no file, no link).
FILE* createNew(const std::string& path, mode_t mode) {
    // O_EXCL makes the test and the creation one step, so a file that appears after the caller's
    // lstat is still not overwritten.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        fail("cannot create " + path + ": " + std::strerror(errno));
    // The mode is the one asked for, whatever the umask says.
    fchmod(fd, mode);
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        // Once fdopen succeeds the FILE owns the descriptor; only on failure must it be closed
        // here.
        close(fd);
        fail("cannot write " + path);
    }
    return file;
}

void writePem(const std::string& path, mode_t mode, const std::function<int(FILE*)>& write) {
    FILE* file = createNew(path, mode);
    const bool written = write(file) == 1;
    // fclose stands first so that the file is closed even when write failed. It also flushes the
    // buffer, so a full disk may show only here.
    if (std::fclose(file) != 0 || !written) {
        // Removing the path is right only because createNew has just made this file; when
        // createNew throws, this line is not reached.
        unlink(path.c_str());
        fail("cannot write " + path);
    }
}

} // namespace

CertificatePaths writeSelfSignedCertificate(const std::string& name, const std::string& dir,
                                            int validDays) {
    boost::system::error_code notAddress;
    boost::asio::ip::make_address(name, notAddress);
    const bool isAddress = !notAddress;
    if (!isAddress && !isHostName(name))
        fail("'" + name + "' is neither a host name nor an IP address");
    CertificatePaths paths{dir + "/" + name + ".crt", dir + "/" + name + ".key"};
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as existing too.
    for (const std::string& path : {paths.certificate, paths.key})
        if (lstat(path.c_str(), &info) == 0)
            fail(path + " exists already; remove it to make a new pair");

    const KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        fail("cannot make a key");
    const CertPtr certificate = makeCertificate(key.get(), name, isAddress, validDays);
    writePem(paths.key, 0600, [&](FILE* file) {
        // No cipher and no passphrase are given, so the key is stored unencrypted and the file
        // mode alone limits who reads it.
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    try {
        writePem(paths.certificate, 0644,
                 [&](FILE* file) { return PEM_write_X509(file, certificate.get()); });
    } catch (...) {
        // A key left behind would make the next run stop at the check for existing files.
        unlink(paths.key.c_str());
        throw;
    }
    return paths;
}

} // namespace kx::tls
