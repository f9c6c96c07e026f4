// Connecting by address or by name, in clear or over TLS.
#include "net/Connector.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>

#include "net/HostPort.h"

namespace kx::net {

Connector::Connector(boost::asio::io_context& io) : io_(io), resolver_(io), guard_(io) {}

Connector::~Connector() { cancel(); }

void Connector::start(const std::string& host, uint16_t port,
                      std::shared_ptr<const TrustedPeer> trust, Done done) {
    cancel();
    const unsigned attempt = attempt_;
    host_ = host;
    port_ = port;
    trust_ = std::move(trust);
    done_ = std::move(done);
    // Pins carry a station's token and the site's commands: beyond this
    // machine they go only over a link whose far end proved who it is.
    if (trust_ == nullptr && !isLoopbackHost(host_)) {
        const std::string why = "refusing to dial " + describeTarget() +
                                " in clear: no TLS entry ([[station]]) for it in the "
                                "host's configuration";
        guard_.post([this, attempt, why] {
            if (attempt == attempt_)
                finish(std::nullopt, why);
        });
        return;
    }
    socket_ = std::make_shared<boost::asio::ip::tcp::socket>(io_);
    boost::system::error_code notAddress;
    const auto ip = boost::asio::ip::make_address(host_, notAddress);
    if (!notAddress) {
        socket_->async_connect({ip, port_},
                               guard_.wrap([this, attempt](const boost::system::error_code& error) {
                                   onConnected(attempt, error);
                               }));
        return;
    }
    resolver_.async_resolve(
        host_, std::to_string(port_),
        guard_.wrap([this, attempt](const boost::system::error_code& error,
                                    const boost::asio::ip::tcp::resolver::results_type& results) {
            if (attempt != attempt_)
                return;
            if (error)
                finish(std::nullopt, "cannot resolve " + host_ + ": " + error.message());
            else
                connect(attempt, results);
        }));
}

void Connector::connect(unsigned attempt,
                        const boost::asio::ip::tcp::resolver::results_type& results) {
    // Connecting through the list holds the socket: it is still there when a
    // cancel aborts it.
    boost::asio::async_connect(
        *socket_, results,
        guard_.wrap([this, attempt, socket = socket_](const boost::system::error_code& error,
                                                      const boost::asio::ip::tcp::endpoint&) {
            onConnected(attempt, error);
        }));
}

void Connector::onConnected(unsigned attempt, const boost::system::error_code& error) {
    if (attempt != attempt_)
        return;
    if (error) {
        finish(std::nullopt, "cannot connect: " + error.message());
        return;
    }
    if (trust_ == nullptr) {
        LineStream stream(std::move(*socket_));
        socket_.reset();
        finish(std::move(stream), "");
        return;
    }
    tls_ = std::make_shared<LineStream::TlsStream>(std::move(*socket_), *trust_->context);
    socket_.reset();
    refused_ = tls::armPeerCheck(*tls_, trust_->check, host_);
    // The handshake holds the stream: a cancel closes its socket, and the
    // aborted handshake still has its stream to finish on.
    tls_->async_handshake(
        boost::asio::ssl::stream_base::client,
        guard_.wrap([this, attempt, tls = tls_](const boost::system::error_code& handshakeError) {
            onHandshake(attempt, handshakeError);
        }));
}

void Connector::onHandshake(unsigned attempt, const boost::system::error_code& error) {
    if (attempt != attempt_)
        return;
    if (error) {
        finish(std::nullopt, tls::handshakeFailure(*tls_, *refused_, error));
        return;
    }
    LineStream stream(trust_->context, std::move(tls_));
    finish(std::move(stream), "");
}

void Connector::finish(std::optional<LineStream> stream, const std::string& why) {
    // The attempt is over before its owner hears of it: the owner may start
    // the next one from done.
    ++attempt_;
    Done done = std::move(done_);
    done_ = nullptr;
    tls_.reset();
    socket_.reset();
    if (done)
        done(std::move(stream), why);
}

void Connector::cancel() {
    ++attempt_;
    done_ = nullptr;
    resolver_.cancel();
    boost::system::error_code ignored;
    if (socket_ != nullptr)
        socket_->close(ignored);
    socket_.reset();
    if (tls_ != nullptr)
        tls_->next_layer().close(ignored);
    tls_.reset();
}

std::string Connector::describeTarget() const { return formatHostPort({host_, port_}); }

} // namespace kx::net
