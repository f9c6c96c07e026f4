// Server contexts with OpenSSL through Boost.Asio: each file is loaded on its
// own so a failure names the file at fault.
#include "tls/ServerContext.h"

#include <stdexcept>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace kx::tls {
namespace {

[[noreturn]] void fail(std::string_view option, const std::string& file, const std::string& why) {
    throw std::runtime_error(std::string(option) + ": " + file + ": " + why);
}

} // namespace

boost::asio::ssl::context serverContext(const ServerFiles& files,
                                        std::string_view certificateOption,
                                        std::string_view keyOption) {
    namespace ssl = boost::asio::ssl;
    ssl::context context(ssl::context::tls_server);
    SSL_CTX* native = context.native_handle();
    if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1)
        throw std::runtime_error("TLS 1.2 is not available");
    context.set_options(ssl::context::default_workarounds | ssl::context::no_compression |
                        ssl::context::single_dh_use);
    boost::system::error_code error;
    context.use_certificate_chain_file(files.certificate, error);
    if (error)
        fail(certificateOption, files.certificate,
             "cannot load a PEM certificate (" + error.message() + ")");
    // Loading the key also checks it belongs to the certificate.
    context.use_private_key_file(files.key, ssl::context::pem, error);
    if (error && error.category() == boost::asio::error::get_ssl_category() &&
        ERR_GET_REASON(static_cast<unsigned long>(error.value())) == X509_R_KEY_VALUES_MISMATCH)
        fail(keyOption, files.key, "is not the key of " + files.certificate);
    if (error)
        fail(keyOption, files.key, "cannot load a PEM private key (" + error.message() + ")");
    return context;
}

} // namespace kx::tls
