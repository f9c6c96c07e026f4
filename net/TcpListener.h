// A listening TCP socket that hands each accepted connection to a callback,
// with the one admission rule of every listener: connections that have not
// presented their token yet ("strangers") have a small pool of their own and
// a short deadline, apart from the capped connections past their token.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "net/HostPort.h"
#include "net/LoopTimer.h"
#include "net/OwnerGuard.h"

namespace kx::net {

namespace internal {
struct Admission;
}

// One accepted connection's place under its listener: the place is free
// again when the slot is destroyed, so the owner keeps it as long as the
// connection. A connection starts as a stranger; admit() makes it one past
// its token. May outlive the listener.
class ConnectionSlot {
public:
    ConnectionSlot() = default;
    ConnectionSlot(ConnectionSlot&& other) noexcept;
    ConnectionSlot& operator=(ConnectionSlot&& other) noexcept;
    ~ConnectionSlot();

    // How the listener closes the connection when its time as a stranger is
    // up or a newcomer takes its place. Called from the loop, at most once,
    // never after admit(). Set by the owner as it takes the slot.
    void onDisplaced(std::function<void()> close);
    // The connection presented its token: from now on it counts under the
    // cap and is never displaced.
    void admit();
    bool isAdmitted() const { return admitted_; }

private:
    friend class TcpListener;
    ConnectionSlot(std::shared_ptr<internal::Admission> admission, uint64_t id);
    void release();

    std::shared_ptr<internal::Admission> admission_; // the listener's count of places
    uint64_t id_ = 0;
    bool admitted_ = false;
};

// Connections past their token a listener keeps open at once unless
// configured otherwise.
inline constexpr size_t kDefaultMaxConnections = 512;

struct ListenerLimits {
    // Connections past their token at once; while that many are open a
    // newcomer is refused.
    size_t maxConnections = kDefaultMaxConnections;
    // Strangers at once, in all and from one address.
    size_t maxStrangers = 32;
    size_t maxStrangersPerAddress = 16;
    // A stranger that has not presented its token by then is closed.
    std::chrono::milliseconds strangerDeadline{2000};
    // With the strangers' places taken, a newcomer takes the place of the
    // oldest stranger (of its own address, when that address is at its
    // limit) that has waited at least this long, or is refused when none
    // has. So a client that presents its token at once gets in however many
    // idle connections others hold: they go first.
    std::chrono::milliseconds displaceAfter{100};
    // With no place to be had, a newcomer that sends something within this
    // (its token, at once) still comes in as a stranger over the pool, up to
    // as many again; one that sends nothing is refused, and so is the
    // longest waiting when as many as the pool wait.
    std::chrono::milliseconds eagerWait{100};
};

// Lives on the loop's thread; the io_context outlives it. Accept failures
// (such as running out of descriptors) are logged and retried after a pause,
// so they never spin the loop. A refused connection gets the protocol's
// refusal (by default the line @error "too many connections") and is closed
// at once; refusals and displacements log one WARN line per burst.
class TcpListener {
public:
    using AcceptHandler =
        std::function<void(boost::asio::ip::tcp::socket socket, ConnectionSlot slot)>;
    // Writes the protocol's refusal to a fresh socket (whose send buffer is
    // empty, so a short answer goes out without blocking); the listener
    // closes it after.
    using Refusal = std::function<void(boost::asio::ip::tcp::socket& socket)>;

    // Binds where.host (an IP address or "localhost"; loopback unless
    // configured otherwise) and where.port (0: any free port) and starts
    // accepting. Throws std::runtime_error naming the address when it cannot.
    // onAccept runs from the loop and must not destroy the listener. An
    // empty refusal is the line protocol's.
    TcpListener(boost::asio::io_context& io, const HostPort& where, AcceptHandler onAccept,
                ListenerLimits limits = {}, Refusal refusal = {});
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
    // Connections whose slots are held, strangers and admitted.
    size_t openConnections() const;
    size_t strangers() const;

private:
    void acceptNext();
    void onAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);
    // Makes room for a stranger from address; false when there is none to make.
    bool makeRoomFor(const std::string& address);
    void refuse(boost::asio::ip::tcp::socket socket, const char* why);
    void addStranger(boost::asio::ip::tcp::socket socket, std::string address);
    // Waits a moment for the newcomer's first bytes; see eagerWait.
    void holdForFirstBytes(boost::asio::ip::tcp::socket socket, std::string address);
    // Ends the wait of a held newcomer: in as a stranger, or refused (with why).
    void release(uint64_t heldId, const char* refusal);
    void expireStrangers();
    void armExpiry();

    boost::asio::ip::tcp::acceptor acceptor_;
    AcceptHandler onAccept_;
    const ListenerLimits limits_;
    Refusal refusal_;
    std::shared_ptr<internal::Admission> admission_;
    struct Held;
    // Newcomers waiting for their first bytes, by id: the oldest first. At
    // most maxStrangers; a newcomer beyond makes the oldest give way.
    std::map<uint64_t, std::unique_ptr<Held>> held_;
    uint64_t nextHeld_ = 1;
    LoopTimer retryTimer_;
    LoopTimer expiryTimer_;
    OwnerGuard guard_; // destroyed first: a pending accept then finds it gone
};

} // namespace kx::net
