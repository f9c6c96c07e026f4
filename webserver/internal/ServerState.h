// What the connections of a web server share with it. Held by shared pointer
// from the server and from every connection, so a connection whose last
// operation completes after the server is gone still finds it (and sees it
// stopped). Not part of the library's interface.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <log4cplus/logger.h>

#include "net/LoopTimer.h"
#include "net/TcpListener.h"
#include "webserver/AccountsGate.h"
#include "webserver/WebServer.h"

namespace kx::web::internal {

// "Korvane.Web".
log4cplus::Logger& webLogger();

// An open connection the server can close when it stops.
class Connection {
public:
    virtual ~Connection() = default;
    // Closes the socket at once; pending operations complete with errors.
    virtual void shutdown() = 0;
    // The login session it lives by; empty: none (the token, or plain HTTP).
    virtual const std::string& sessionId() const = 0;
};

// Closes every connection whose session has ended.
void closeEndedSessions(WebServer::State& state);

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// The streams a connection may run over: plain TCP, or TLS on it.
using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// The request after its upgrade was checked: hands the stream and its slot
// to a WebSocket session of route and accepts the handshake, answering the
// subprotocol "screendeck" when the page offered it. Stream is one of the two above.
// sessionId: the login session the socket lives by, empty for the token.
template <class Stream>
void startWebSocket(std::shared_ptr<WebServer::State> state, Stream stream,
                    net::ConnectionSlot slot, HttpRequest upgrade, WebSocketRoute route,
                    WebRequest request, std::string sessionId);

// The subprotocol a page offers beside its token.
inline constexpr std::string_view kSubprotocol = "screendeck";

// Headers every reply carries: the content security policy and its friends.
template <class Message> void addSecurityHeaders(Message& message);

} // namespace kx::web::internal

namespace kx::web {

struct WebServer::State {
    explicit State(boost::asio::io_context& loop) : io(loop) {}

    boost::asio::io_context& io; // not owned; outlives the server and its connections
    WebServerOptions options;
    std::optional<boost::asio::ssl::context> tls; // from options.tls; none: plain HTTP
    std::map<std::string, WebRoute> routes;
    std::map<std::string, std::filesystem::path> pages;
    std::map<std::string, WebSocketRoute> sockets;
    std::set<internal::Connection*> connections; // not owned; each erases itself
    bool stopped = false;                        // no handler runs once set
    std::unique_ptr<net::TcpListener> listener;
    // With a users file only:
    std::unique_ptr<AccountsGate> gate;
    std::string cookieName;
    std::function<bool(const WebRequest&)> pageGuard;
    // Password checks, off the loop; how many are under way or waiting.
    std::unique_ptr<boost::asio::thread_pool> verifiers;
    std::shared_ptr<std::atomic<int>> verifying = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<net::LoopTimer> sweep; // re-reads the users file, ends sessions
};

} // namespace kx::web

namespace kx::web::internal {

template <class Message> void addSecurityHeaders(Message& message) {
    // Only the server's own scripts, styles and sockets; no inline script,
    // no framing, and no referrer (the first URL holds the token). Pictures
    // and video may come from the page's own blob: URLs (the wall's media).
    message.set(
        "Content-Security-Policy",
        "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
        "media-src 'self' blob:; "
        "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; "
        "frame-ancestors 'none'");
    message.set("X-Content-Type-Options", "nosniff");
    message.set("Referrer-Policy", "no-referrer");
    message.set("Cache-Control", "no-store");
}

} // namespace kx::web::internal
