// Verifying a peer's certificate with OpenSSL: a station's for the host's
// pins, the host's for the control client.
#include "tls/PeerCheck.h"

#include <cctype>
#include <stdexcept>

#include <boost/asio/ip/address.hpp>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "tls/CertificateFingerprint.h"

namespace kx::tls {

namespace {

// Prepares the client side of a TLS handshake and words its failure. parseFingerprint brings a
// fingerprint to the lower-case form that the callback set by armPeerCheck compares byte for byte.
// clientContext and armPeerCheck need the same PeerCheck, and a stream must be armed before its
// handshake, since verification runs inside it. For a pin, the callback and the caller share one
// string, whose text handshakeFailure puts before OpenSSL's own reasons.
constexpr size_t kFingerprintBytes = 32;

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Whether two fingerprints of the same form are equal, in time that does not
// depend on where they differ.
bool sameFingerprintConstantTime(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp reads the same count from both sides, so the lengths must match first. It does
    // not fold case: a pin in upper case would never match.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::optional<std::string> parseFingerprint(std::string_view text) {
    for (const std::string_view prefix : {"sha256:", "sha256 "})
        if (text.size() > prefix.size()) {
            std::string head(text.substr(0, prefix.size()));
            for (char& c : head)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (head == prefix)
                text.remove_prefix(prefix.size());
        }
    // 32 pairs and the 31 colons between them make 32 * 3 - 1 = 95 characters; an empty text is
    // refused here too.
    if (text.size() != kFingerprintBytes * 3 - 1)
        return std::nullopt;
    std::string fingerprint;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Counting from 0, each third position (2, 5, 8, ...) must be a colon and the others hex
        // digits: in "ab:cd" the colon is at i = 2.
        if (i % 3 == 2 ? c != ':' : !isHex(c))
            return std::nullopt;
        fingerprint += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return fingerprint;
}

std::shared_ptr<boost::asio::ssl::context> clientContext(const PeerCheck& check) {
    namespace ssl = boost::asio::ssl;
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    if (SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION) != 1)
        throw std::runtime_error("TLS 1.2 is not available");
    context->set_options(ssl::context::default_workarounds | ssl::context::no_compression);
    // This stays on for a pin as well, although no CA is loaded then: the callback of armPeerCheck
    // runs only as part of verification.
    context->set_verify_mode(ssl::verify_peer);
    if (!check.caFile.empty()) {
        boost::system::error_code error;
        context->load_verify_file(check.caFile, error);
        if (error)
            throw std::runtime_error(check.caFile + ": cannot load a PEM certificate (" +
                                     error.message() + ")");
    }
    return context;
}

std::shared_ptr<std::string> armPeerCheck(ClientStream& stream, const PeerCheck& check,
                                          const std::string& host) {
    auto refused = std::make_shared<std::string>();
    SSL* ssl = stream.native_handle();
    if (!check.caFile.empty()) {
        // The parse serves only as a test: an error means host is a name, no error that it is an
        // IP address. Certificates list the two as different kinds of entry.
        boost::system::error_code notAddress;
        boost::asio::ip::make_address(host, notAddress);
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        if (notAddress) {
            // A pattern such as "w*.example.com" does not match with this flag; "*.example.com"
            // still can.
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
            // SNI carries host names only, so the address branch sends none.
            SSL_set_tlsext_host_name(ssl, host.c_str());
        } else {
            X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
        }
        return refused;
    }
    // A pinned certificate is trusted for itself: who signed it does not
    // matter, only that it is the very certificate pinned.
    stream.set_verify_callback(
        [expected = check.fingerprint, refused](bool, boost::asio::ssl::verify_context& context) {
            X509_STORE_CTX* store = context.native_handle();
            // Depth 0 is the peer's own certificate and higher depths are its issuers. Accepting
            // those lets verification go on to the one that is compared.
            if (X509_STORE_CTX_get_error_depth(store) > 0)
                return true;
            const std::string seen = certificateFingerprint(X509_STORE_CTX_get_current_cert(store));
            if (sameFingerprintConstantTime(seen, expected))
                return true;
            *refused = "the peer's certificate (sha256 " + seen + ") is not the one pinned";
            return false;
        });
    return refused;
}

std::string handshakeFailure(ClientStream& stream, const std::string& refused,
                             const boost::system::error_code& error) {
    // A pin mismatch fails verification too, so this text, which gives the fingerprint seen, has
    // to come before the general result.
    if (!refused.empty())
        return refused;
    const long result = SSL_get_verify_result(stream.native_handle());
    if (result != X509_V_OK)
        return std::string("the peer's certificate is not trusted: ") +
               X509_verify_cert_error_string(result);
    return "TLS handshake failed: " + error.message();
}

} // namespace kx::tls
