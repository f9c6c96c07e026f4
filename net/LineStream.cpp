// Streams of line connections.
#include "net/LineStream.h"

namespace kx::net {

// Creates the TLS stream from *context before moving context into the result, and leaves the
// handshake to the connection, flagged through needsServerHandshake().
LineStream LineStream::tlsServer(boost::asio::ip::tcp::socket socket,
                                 std::shared_ptr<boost::asio::ssl::context> context) {
    auto tls = std::make_shared<TlsStream>(std::move(socket), *context);
    LineStream stream(std::move(context), std::move(tls));
    stream.serverHandshake_ = true;
    return stream;
}

} // namespace kx::net
