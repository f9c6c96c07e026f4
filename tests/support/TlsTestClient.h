// A blocking HTTPS and WSS client of a server on 127.0.0.1:port that trusts
// one certificate file as its authority and checks the server's certificate
// is made out to 127.0.0.1, as a browser would with that certificate
// imported.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/x509_vfy.h>

namespace kx::test {

// Makes one TLS connection per call: connect does the TCP connect and the checked handshake, and
// request and openSocket each build on a fresh stream from it. Calls block on the caller's thread,
// so io_ is never run. Streams and sockets handed out still use io_, so the client must outlive
// them.
class TlsTestClient {
public:
    using Stream = boost::beast::ssl_stream<boost::asio::ip::tcp::socket>;
    using WebSocket = boost::beast::websocket::stream<Stream>;

    TlsTestClient(uint16_t port, const std::string& trustedCertificate)
        : port_(port), context_(boost::asio::ssl::context::tls_client) {
        context_.load_verify_file(trustedCertificate);
        // Without verify_peer a client handshake would succeed whatever certificate the server
        // showed.
        context_.set_verify_mode(boost::asio::ssl::verify_peer);
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string ownOrigin() const { return "https://" + host(); }

    // Connected and past the handshake; throws boost::system::system_error
    // when the handshake or the certificate check fails.
    std::unique_ptr<Stream> connect() {
        auto stream = std::make_unique<Stream>(io_, context_);
        // Chain checking alone would accept a trusted certificate made out to another host. The
        // address must be set before the handshake, which does the comparing.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(stream->native_handle()), "127.0.0.1");
        stream->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port_});
        stream->handshake(boost::asio::ssl::stream_base::client);
        return stream;
    }

    boost::beast::http::response<boost::beast::http::string_body>
    request(const std::string& target, const std::map<std::string, std::string>& headers = {}) {
        namespace http = boost::beast::http;
        const std::unique_ptr<Stream> stream = connect();
        http::request<http::string_body> req{http::verb::get, target, 11};
        req.set(http::field::host, host());
        // set replaces a field of the same name, so a caller can override even Host.
        for (const auto& [name, value] : headers)
            req.set(name, value);
        http::write(*stream, req);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(*stream, buffer, res);
        return res;
    }

    std::unique_ptr<WebSocket> openSocket(const std::string& target, const std::string& origin,
                                          const std::string& subprotocols) {
        namespace websocket = boost::beast::websocket;
        // The WebSocket takes over the connected stream, leaving only a moved-from shell to be
        // freed.
        auto ws = std::make_unique<WebSocket>(std::move(*connect()));
        // The decorator runs when handshake builds the upgrade request, so it must be installed
        // first.
        ws->set_option(websocket::stream_base::decorator([=](websocket::request_type& req) {
            req.set(boost::beast::http::field::origin, origin);
            req.set(boost::beast::http::field::sec_websocket_protocol, subprotocols);
        }));
        ws->handshake(host(), target);
        return ws;
    }

private:
    uint16_t port_;
    boost::asio::io_context io_;
    boost::asio::ssl::context context_;
};

} // namespace kx::test
