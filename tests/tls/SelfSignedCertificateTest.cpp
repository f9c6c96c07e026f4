// Self-signed pairs as tls-init writes them: modes, names, a certificate that
// serves TLS for its name and verifies as its own trust anchor, fingerprints.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "tls/CertificateFingerprint.h"
#include "tls/SelfSignedCertificate.h"

namespace kx::tls {
namespace {

namespace fs = std::filesystem;

// Lets unique_ptr hand the certificate to X509_free, so an ASSERT that leaves the test early still
// releases it.
struct X509Deleter {
    void operator()(X509* p) const { X509_free(p); }
};

// Reads the first PEM certificate in the file. A file that opens but holds none gives an empty
// pointer, which is why the caller asserts on the result before using it.
std::unique_ptr<X509, X509Deleter> readCertificate(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    EXPECT_NE(file, nullptr);
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return std::unique_ptr<X509, X509Deleter>(certificate);
}

// Masks off the file type, which st_mode carries too: a regular file with mode 0100600 gives 0600.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

class SelfSignedCertificateTest : public testing::Test {
protected:
    // The process id keeps test programs that run side by side apart. Removing first clears what
    // an earlier process with the same id may have left when it ended before TearDown.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tls-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(SelfSignedCertificateTest, PairServesItsNameAndVerifiesAsItsOwnAnchor) {
    struct NameCase {
        std::string name;
        bool isAddress;
    };
    // A host name and both address families, because OpenSSL matches addresses and host names with
    // separate functions.
    for (const NameCase& c : {NameCase{"wall1.site.example", false}, NameCase{"127.0.0.1", true},
                              NameCase{"::1", true}}) {
        const CertificatePaths paths = writeSelfSignedCertificate(c.name, dir_.string(), 30);
        EXPECT_EQ(modeOf(paths.key), 0600u) << c.name;
        EXPECT_EQ(modeOf(paths.certificate), 0644u) << c.name;
        const auto certificate = readCertificate(paths.certificate);
        ASSERT_TRUE(certificate) << c.name;
        if (c.isAddress) {
            EXPECT_EQ(X509_check_ip_asc(certificate.get(), c.name.c_str(), 0), 1) << c.name;
        } else {
            EXPECT_EQ(X509_check_host(certificate.get(), c.name.c_str(), 0, 0, nullptr), 1);
            // Compared with "not 1" rather than 0, since X509_check_host also has negative results
            // for errors.
            EXPECT_NE(X509_check_host(certificate.get(), "other.site.example", 0, 0, nullptr), 1);
        }
        // What a pin given the certificate as its CA file does.
        X509_STORE* store = X509_STORE_new();
        // The store takes a reference of its own, so the unique_ptr still owns its one and both
        // are released separately.
        X509_STORE_add_cert(store, certificate.get());
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        X509_STORE_CTX_init(context, store, certificate.get(), nullptr);
        // With a purpose set, verification also asks whether the certificate's extensions allow a
        // TLS server.
        X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
        EXPECT_EQ(X509_verify_cert(context), 1)
            << c.name << ": " << X509_verify_cert_error_string(X509_STORE_CTX_get_error(context));
        // The context points to the store, so it goes first.
        X509_STORE_CTX_free(context);
        X509_STORE_free(store);

        FILE* keyFile = std::fopen(paths.key.c_str(), "r");
        EVP_PKEY* key = PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr);
        std::fclose(keyFile);
        EXPECT_EQ(X509_check_private_key(certificate.get(), key), 1);
        EVP_PKEY_free(key);
    }
}

TEST_F(SelfSignedCertificateTest, RefusesExistingFilesAndBadNames) {
    const std::string key = (dir_ / "desk1.key").string();
    // Only the key exists beforehand. The call must notice it before writing either file: the key
    // keeps its text and no desk1.crt appears beside it.
    std::ofstream(key) << "keep";
    EXPECT_THAT([&] { writeSelfSignedCertificate("desk1", dir_.string(), 30); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("exists")));
    std::ifstream in(key);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_FALSE(fs::exists(dir_ / "desk1.crt"));
    // The name becomes part of the file names, as desk1 does in desk1.key, so separators and
    // parent directories must not get through.
    for (const char* bad : {"", "a b", "../x", "-x", "a/b"})
        EXPECT_THROW(writeSelfSignedCertificate(bad, dir_.string(), 30), std::runtime_error) << bad;
}

TEST_F(SelfSignedCertificateTest, FingerprintIsTheCertificatesSha256) {
    const CertificatePaths paths = writeSelfSignedCertificate("127.0.0.2", dir_.string(), 30);
    const std::string fingerprint = certificateFileFingerprint(paths.certificate);
    // 32 bytes: 31 pairs followed by a colon and a last one without, 95 characters in all.
    EXPECT_THAT(fingerprint, testing::MatchesRegex("([0-9a-f]{2}:){31}[0-9a-f]{2}"));
    std::string upper = fingerprint;
    // Colons and digits pass through toupper unchanged. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(sameFingerprint(fingerprint, upper));
    const CertificatePaths other = writeSelfSignedCertificate("127.0.0.3", dir_.string(), 30);
    EXPECT_FALSE(sameFingerprint(fingerprint, certificateFileFingerprint(other.certificate)));
    // The key file is PEM too, but has no certificate in it.
    EXPECT_THROW(certificateFileFingerprint(paths.key), std::runtime_error);
}

} // namespace
} // namespace kx::tls
