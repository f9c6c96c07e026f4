// The control port: a TCP listener (TLS only when it has a certificate, which
// it needs beyond loopback) whose clients, once they present the access
// token, send command lines for the control endpoint.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include "control/WarningCollector.h"
#include "net/HostPort.h"
#include "net/OwnerGuard.h"
#include "net/TcpListener.h"
#include "telemetry/HostMetrics.h"
#include "tls/ServerContext.h"

namespace kx::host {

class ControlInput;

// Clients a control port serves at once unless configured otherwise.
inline constexpr size_t kDefaultControlClients = 16;

// The token and every command would cross the network in clear: a port
// beyond loopback needs TLS. Throws std::runtime_error, one line naming
// where and giveTls (how to give the port its pair), when it has none.
void requireControlTlsBeyondLoopback(const net::HostPort& where, bool hasTls,
                                     const std::string& giveTls);

// A client opens with the link line  @open "Ctrl" "<token>" "" ""  and gets
// @ok, or @error and the connection closed (also when it sends nothing for a
// few seconds). Then each line is one command, answered in order: first one
// @warn "<text>" line for each line the system logged at WARN or above while
// handling it and the work it queued, then @ok when it was applied or
// @error "<why>" when it was malformed or refused (nothing of it applied), or
// when a service it wrote to refused what it was sent (a port outside
// 1-65535 at the socket service, say); the connection stays open.
// A line the connection cannot carry (a byte that is not printable ASCII, a
// line over 1 MiB) gets @error and the connection is closed. Blank lines get
// no answer; lines beginning with '#' are comments and get @ok. The line
// @names is answered with the names the endpoint was given (KnownNames.h).
//
// A client's next line is read only once the work its last one queued on the
// loop has run, so a client sending as fast as it can gets one command per
// turn of the loop and every other peer keeps its turns. Lives on the loop's
// thread; the input outlives it.
class ControlPort {
public:
    // With tls the port speaks only TLS, the handshake before any line.
    // Throws std::runtime_error for an empty token, an address beyond
    // loopback without tls, TLS files that do not load, or an address it
    // cannot bind. Its clients and their output count in metrics (not owned;
    // outlives this), its listener in the host's health.
    ControlPort(boost::asio::io_context& loop, const net::HostPort& where, std::string token,
                const std::optional<tls::ServerFiles>& tls, ControlInput& input,
                HostMetrics& metrics, size_t maxClients = kDefaultControlClients);
    ~ControlPort();
    ControlPort(const ControlPort&) = delete;
    ControlPort& operator=(const ControlPort&) = delete;

    uint16_t port() const { return listener_.port(); }
    std::string address() const { return listener_.address(); }

private:
    class Session;
    void accept(boost::asio::ip::tcp::socket socket, net::ConnectionSlot slot);
    void sessionClosed(uint64_t id);
    // A command's answer is out: the next client waiting runs its line.
    void answerNext();

    boost::asio::io_context& loop_;                  // not owned; outlives this
    const std::string token_;                        // a secret: never logged
    std::shared_ptr<boost::asio::ssl::context> tls_; // null: plain TCP
    ControlInput& input_;                            // not owned
    HostMetrics& metrics_;                           // not owned
    WarningCollector warnings_;
    std::map<uint64_t, std::unique_ptr<Session>> sessions_;
    uint64_t answering_ = 0;       // the session whose command is being answered
    std::deque<uint64_t> waiting_; // sessions whose line waits for that answer
    uint64_t nextId_ = 1;
    net::OwnerGuard guard_;
    net::TcpListener listener_; // accepts only once the rest is built
    Subscription healthCheck_;
    Subscription scrapeHook_;
};

} // namespace kx::host
