// A listening TCP socket that hands each accepted connection to a callback.
#pragma once

#include <cstdint>
#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "net/HostPort.h"
#include "net/LoopTimer.h"
#include "net/OwnerGuard.h"

namespace kx::net {

// Lives on the loop's thread; the io_context outlives it. Accept failures
// (such as running out of descriptors) are logged and retried after a pause,
// so they never spin the loop.
class TcpListener {
public:
    using AcceptHandler = std::function<void(boost::asio::ip::tcp::socket socket)>;

    // Binds where.host (an IP address or "localhost"; loopback unless
    // configured otherwise) and where.port (0: any free port) and starts
    // accepting. Throws std::runtime_error naming the address when it cannot.
    // onAccept runs from the loop and must not destroy the listener.
    TcpListener(boost::asio::io_context& io, const HostPort& where, AcceptHandler onAccept);
    // Stops accepting; onAccept never runs after.
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // The port actually bound.
    uint16_t port() const;
    // The bound address as "host:port".
    std::string address() const;
    // False while accepting is paused after a failure (out of descriptors, say).
    bool isAccepting() const { return acceptor_.is_open() && !retryTimer_.isPending(); }

private:
    void acceptNext();
    void onAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);

    boost::asio::ip::tcp::acceptor acceptor_;
    AcceptHandler onAccept_;
    LoopTimer retryTimer_;
    OwnerGuard guard_; // destroyed first: a pending accept then finds it gone
};

} // namespace kx::net
