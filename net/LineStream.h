// The bytes under a line connection: a TCP socket as it is, or TLS over one.
// A connection takes its stream whole; the TLS context stays alive with it.
#pragma once

#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

namespace kx::net {

class LineStream {
public:
    using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    // Plain TCP.
    explicit LineStream(boost::asio::ip::tcp::socket socket) : plain_(std::move(socket)) {}
    // TLS past its handshake (the client side: the connector checked the peer).
    LineStream(std::shared_ptr<boost::asio::ssl::context> context, std::shared_ptr<TlsStream> tls)
        : context_(std::move(context)), tls_(std::move(tls)) {}
    // TLS whose server side of the handshake the connection makes first,
    // under context: nothing is read or written in clear.
    static LineStream tlsServer(boost::asio::ip::tcp::socket socket,
                                std::shared_ptr<boost::asio::ssl::context> context);

    // The TCP socket under it all.
    boost::asio::ip::tcp::socket& socket() { return tls_ ? tls_->next_layer() : *plain_; }
    // Null for plain TCP.
    TlsStream* tls() { return tls_.get(); }
    bool needsServerHandshake() const { return serverHandshake_; }

private:
    std::optional<boost::asio::ip::tcp::socket> plain_;
    std::shared_ptr<boost::asio::ssl::context> context_; // outlives tls_, which uses it
    std::shared_ptr<TlsStream> tls_;
    bool serverHandshake_ = false;
};

} // namespace kx::net
