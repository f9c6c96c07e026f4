// A listening TCP socket that hands each accepted connection to a callback,
// up to a cap of connections open at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "net/HostPort.h"
#include "net/LoopTimer.h"
#include "net/OwnerGuard.h"

namespace kx::net {

// One accepted connection's place under its listener's cap: the place is
// free again when the slot is destroyed, so the owner keeps it as long as the
// connection. May outlive the listener.
class ConnectionSlot {
public:
    ConnectionSlot() = default;
    explicit ConnectionSlot(std::shared_ptr<size_t> open);
    ConnectionSlot(ConnectionSlot&& other) noexcept = default;
    ConnectionSlot& operator=(ConnectionSlot&& other) noexcept;
    ~ConnectionSlot();

private:
    std::shared_ptr<size_t> open_; // the listener's count of open connections
};

// Connections a listener keeps open at once unless configured otherwise.
inline constexpr size_t kDefaultMaxConnections = 512;

// Lives on the loop's thread; the io_context outlives it. Accept failures
// (such as running out of descriptors) are logged and retried after a pause,
// so they never spin the loop. A connection beyond the cap is told
// @error "too many connections" and closed at once; one WARN line marks each
// burst of such refusals.
class TcpListener {
public:
    using AcceptHandler =
        std::function<void(boost::asio::ip::tcp::socket socket, ConnectionSlot slot)>;

    // Binds where.host (an IP address or "localhost"; loopback unless
    // configured otherwise) and where.port (0: any free port) and starts
    // accepting. Throws std::runtime_error naming the address when it cannot.
    // onAccept runs from the loop and must not destroy the listener.
    TcpListener(boost::asio::io_context& io, const HostPort& where, AcceptHandler onAccept,
                size_t maxConnections = kDefaultMaxConnections);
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
    // Connections whose slots are held.
    size_t openConnections() const { return *open_; }

private:
    void acceptNext();
    void onAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);
    void refuse(boost::asio::ip::tcp::socket socket);

    boost::asio::ip::tcp::acceptor acceptor_;
    AcceptHandler onAccept_;
    const size_t maxConnections_;
    std::shared_ptr<size_t> open_ = std::make_shared<size_t>(0);
    bool refusing_ = false; // within a burst of refusals, already logged
    LoopTimer retryTimer_;
    OwnerGuard guard_; // destroyed first: a pending accept then finds it gone
};

} // namespace kx::net
