// A web server on the program's event loop: one listening socket for HTTP (or
// HTTPS) and WebSocket, every request and upgrade guarded by an access token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "net/HostPort.h"
#include "net/TcpListener.h"
#include "tls/ServerContext.h"

namespace kx::web {

struct WebServerOptions {
    // Loopback unless the program is configured otherwise; port 0: any free one.
    net::HostPort listen{"127.0.0.1", 0};
    // With it, the one port speaks only TLS (https: and wss:); a port beyond
    // loopback needs it.
    std::optional<tls::ServerFiles> tls;
    // Empty: a random one for this run. A secret: never logged.
    std::string token;
    // Static files; empty: none (only routes are served).
    std::filesystem::path root;
    size_t maxRequestBytes = size_t{16} * 1024; // headers and body of one request
    size_t maxMessageBytes = size_t{64} * 1024; // one WebSocket message from a page
    size_t maxQueuedBytes =
        size_t{8} * 1024 * 1024; // unsent messages to one page before it is dropped
    // Pages past their token at once (HTTP and WebSocket), and the room
    // for connections still without it; see net::ListenerLimits.
    net::ListenerLimits limits{.maxConnections = 64};
};

// What a route or WebSocket handler learns of the request.
struct WebRequest {
    std::string path;                         // percent-decoded, without the query
    std::map<std::string, std::string> query; // decoded; the token is not among them
};

struct WebReply {
    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

// Thrown by a message handler for a message that parsed as JSON but makes no
// sense (a missing field, a wrong type): like malformed JSON, it closes that
// socket only.
class WebMessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One open WebSocket. Belongs to the loop's thread. A handler may keep the
// shared pointer it gets in onOpen until onClose; sending to a closed
// session does nothing.
class WebSocketSession {
public:
    virtual ~WebSocketSession() = default;
    // Queues one text message. A page that lets more than maxQueuedBytes pile
    // up is disconnected.
    virtual void send(std::string text) = 0;
    void send(const nlohmann::json& message) { send(message.dump()); }
    // Queues one binary message, under the same limit.
    virtual void sendBinary(std::string bytes) = 0;
    // Bytes sent and not yet taken by the page, the message being written
    // included, so a sender can skip what would pile up.
    virtual size_t queuedBytes() const = 0;
    // Closes the socket; onClose follows from the loop.
    virtual void close() = 0;
    virtual const WebRequest& request() const = 0;
    // "host:port" of the peer, for log lines.
    virtual const std::string& peer() const = 0;
};

// The callbacks of one WebSocket path; each may be empty. They run on the
// loop's thread and never after the server is destroyed.
struct WebSocketRoute {
    std::function<void(const std::shared_ptr<WebSocketSession>&)> onOpen;
    // A text message parsed as JSON. Throw WebMessageError to drop the socket.
    std::function<void(WebSocketSession&, const nlohmann::json&)> onMessage;
    std::function<void(WebSocketSession&)> onClose;
};

using WebRoute = std::function<WebReply(const WebRequest&)>;

// Serves, on one socket: WebSocket routes by exact path, GET routes by exact
// path, page routes (a path prefix served by one file of the root), and the
// static files of the root. Page shells and static files hold no data and
// are served to anyone; every route and WebSocket must carry the token, as
// "Authorization: Bearer <token>", as the WebSocket subprotocol offer
// "token.<token>" beside "screendeck" (answered "screendeck"), or, for
// tools, as ?token=; without it the answer is 403 with a one-line body. No
// cookie is ever set: cookies ignore the port, so every other program on
// the same host would be sent it. A WebSocket upgrade must also come from
// the page's own origin. Every reply carries a Content-Security-Policy that
// allows only the server's own scripts, styles and sockets, and honours
// "Connection: close" and HTTP/1.0.
//
// Lives on the loop's thread; the io_context outlives it. Routes may be added
// at any time. Destroying the server closes every connection; no handler runs
// after.
class WebServer {
public:
    // Binds and starts accepting. Throws std::runtime_error naming the address
    // when it cannot bind or is beyond loopback without TLS, naming the file
    // when a TLS file does not load, or when the token source fails.
    WebServer(boost::asio::io_context& io, WebServerOptions options);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    void addRoute(std::string path, WebRoute route);
    // Every path equal to prefix or below it ("/pad/" serves "/pad/Pad1") is
    // answered with that file of the root.
    void addPage(std::string prefix, std::filesystem::path file);
    void addWebSocket(std::string path, WebSocketRoute route);
    // Forgets the route, page or WebSocket path; open sockets stay open.
    void remove(const std::string& path);

    uint16_t port() const;
    // "host:port" bound.
    std::string address() const;
    // http(s)://<bound address>:<port>/<path>#token=<token>, path percent-encoded
    // where it must be; for opening in a browser (a fragment is never sent:
    // the page takes the token from it).
    std::string url(std::string_view path) const;
    const std::string& token() const;
    // Open connections, HTTP and WebSocket.
    size_t connectionCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A web listener beyond loopback must have TLS: throws std::runtime_error
// naming the address and tlsOptions, the options that would give it TLS.
void requireTlsBeyondLoopback(const net::HostPort& listen, bool hasTls,
                              std::string_view tlsOptions);

} // namespace kx::web
