// Connecting to a station on the loop: resolving a host name (the resolver
// works off the loop), connecting, and for an address the host trusts over
// TLS the handshake with the station's certificate checked. One object per
// dialling owner (pins, the host's station watches): it owns the resolver
// and the socket of the attempt, and cancelling it stops all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "net/LineStream.h"
#include "net/OwnerGuard.h"
#include "net/PeerTrust.h"

namespace kx::net {

// Lives on the loop's thread; the io_context outlives it. One attempt at a
// time.
class Connector {
public:
    // The stream, connected (and past its TLS handshake), or null with why
    // the attempt failed, in one line fit for a log (no secret in it; the
    // owner names the address).
    using Done = std::function<void(std::optional<LineStream> stream, const std::string& why)>;

    explicit Connector(boost::asio::io_context& io);
    // Cancels the attempt under way.
    ~Connector();
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    // Starts an attempt at host:port, cancelling the one before. With trust
    // (the host's entry for that address) the link is TLS and the station's
    // certificate must pass its check; without, plain TCP, which is refused
    // for a host beyond loopback (the attempt fails without dialling). done
    // runs once, from the loop, never from inside this call, and never after
    // cancel() or destruction.
    void start(const std::string& host, uint16_t port, std::shared_ptr<const TrustedPeer> trust,
               Done done);
    // Stops the attempt under way, if any; its done never runs.
    void cancel();

private:
    void connect(unsigned attempt, const boost::asio::ip::tcp::resolver::results_type& results);
    void onConnected(unsigned attempt, const boost::system::error_code& error);
    void onHandshake(unsigned attempt, const boost::system::error_code& error);
    // Ends the attempt with its outcome.
    void finish(std::optional<LineStream> stream, const std::string& why);
    std::string describeTarget() const;

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::resolver resolver_;
    std::string host_;
    uint16_t port_ = 0;
    std::shared_ptr<const TrustedPeer> trust_;
    Done done_;
    // The socket while connecting, then the TLS stream while its handshake
    // runs; each shared with the operation on it, which may outlive a cancel.
    std::shared_ptr<boost::asio::ip::tcp::socket> socket_;
    std::shared_ptr<LineStream::TlsStream> tls_;
    std::shared_ptr<std::string> refused_; // what the certificate check refused
    unsigned attempt_ = 0;                 // tells a stale completion from the current one
    OwnerGuard guard_;                     // destroyed first: pending handlers then find it gone
};

} // namespace kx::net
