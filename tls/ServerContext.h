// The TLS side of a listener: a server context from a certificate file and a
// key file (PEM, as `screendeck-host tls-init` writes them), TLS 1.2 at least.
#pragma once

#include <string>
#include <string_view>

#include <boost/asio/ssl/context.hpp>

namespace kx::tls {

struct ServerFiles {
    std::string certificate; // PEM; a chain may follow the certificate
    std::string key;         // PEM private key of that certificate
};

// Throws std::runtime_error whose text starts with the option naming the
// file at fault (certificateOption or keyOption): unreadable, not PEM, or a
// key that does not belong to the certificate.
boost::asio::ssl::context serverContext(const ServerFiles& files,
                                        std::string_view certificateOption = "certificate",
                                        std::string_view keyOption = "key");

} // namespace kx::tls
