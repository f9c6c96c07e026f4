// How a client checks the certificate of a peer it dials over TLS (a host a
// station's, the control client a host's): against a CA file, with the name
// it dialled checked in the certificate, or against the certificate's pinned
// SHA-256 fingerprint. The client side of what ServerContext serves.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

namespace kx::tls {

// Exactly one of the two is set.
struct PeerCheck {
    std::string caFile;      // PEM certificates of the authorities trusted
    std::string fingerprint; // as certificateFingerprint writes it ("ab:cd:...")
};

// A fingerprint as a configuration gives it: 32 hex pairs separated by
// colons, in either case, with or without a leading "sha256:" (or "sha256 ",
// as tls-init prints it). Null for anything else.
std::optional<std::string> parseFingerprint(std::string_view text);

// The client context for check: TLS 1.2 at least, the peer's certificate
// always verified. Throws std::runtime_error naming the CA file when it holds
// no certificate that loads.
std::shared_ptr<boost::asio::ssl::context> clientContext(const PeerCheck& check);

using ClientStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// Arms one client stream of clientContext(check) for its handshake with
// host: the name (or address) check and SNI for a CA, the fingerprint
// compare for a pin. What the check refused is written to the returned text
// during the handshake, for handshakeFailure.
std::shared_ptr<std::string> armPeerCheck(ClientStream& stream, const PeerCheck& check,
                                          const std::string& host);

// Why a client handshake failed, in one line: what the check refused, else
// the certificate's verification result, else the TLS error.
std::string handshakeFailure(ClientStream& stream, const std::string& refused,
                             const boost::system::error_code& error);

} // namespace kx::tls
