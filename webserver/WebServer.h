// A web server on the program's event loop: one listening socket for HTTP (or
// HTTPS) and WebSocket, every request and upgrade guarded by an access token
// and, with a users file, by operator logins.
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

#include "accounts/Account.h"
#include "net/HostPort.h"
#include "net/TcpListener.h"
#include "tls/ServerContext.h"

namespace kx::audit {
class AuditLog;
}

namespace kx::web {

struct WebServerOptions {
    // Loopback unless the program is configured otherwise; port 0: any free one.
    net::HostPort listen{"127.0.0.1", 0};
    // With it, the one port speaks only TLS (https: and wss:); a port beyond
    // loopback needs it.
    std::optional<tls::ServerFiles> tls;
    // Empty: a random one for this run. A secret: never logged.
    std::string token;
    // Operator accounts (accounts/UsersFile.h): pages then need a login and
    // a session; the token still opens routes and sockets, for tools. Empty:
    // the token alone, and no cookie is ever set.
    std::string usersFile;
    // Where logins, logouts and refusals are recorded; null: nowhere. Not
    // owned; outlives the server.
    audit::AuditLog* audit = nullptr;
    std::string program; // the trail's "program"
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
    // The logged-in account the request came with; null: it came with the
    // access token (every right), as it always does without a users file.
    std::shared_ptr<const accounts::Account> account;
    std::string address; // the peer's address, without its port

    // The account's name, or "token".
    std::string user() const { return account ? account->name : "token"; }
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
// tools, as ?token=; without it the answer is 403 with a one-line body.
// Without a users file no cookie is ever set: cookies ignore the port.
//
// With a users file, GET /login is the login form, POST /login checks it
// (off the loop) and opens a session, a cookie named for the port, POST
// /logout ends it, GET /session tells the page who it is logged in as
// ({"user", "role"}); an HTML page without a session is sent to /login
// (but for ?kiosk, a screen that holds the token in its fragment), a
// route or socket without a session or the token gets 401, and every
// WebSocket message is refused once its session has ended (logout, twelve
// hours, its account changed in the file). A WebSocket upgrade must also come from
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
    // Asked for every HTML page of a logged-in request before it is served:
    // false answers 403 (the guard records why). None: every page.
    void setPageGuard(std::function<bool(const WebRequest&)> guard);
    bool hasAccounts() const;
    // A refusal for want of a right, into the trail: what was refused, of
    // which pad or wall (either may be empty), and why.
    void recordRefusal(const WebRequest& request, std::string pad, std::string wall,
                       const std::string& what, const std::string& why) const;
    // Forgets the route, page or WebSocket path; open sockets stay open.
    void remove(const std::string& path);

    uint16_t port() const;
    // "host:port" bound.
    std::string address() const;
    // http(s)://<bound address>:<port>/<path>#token=<token>, path percent-encoded
    // where it must be; for opening in a browser (a fragment is never sent:
    // the page takes the token from it). With accounts, without the token:
    // a person logs in.
    std::string url(std::string_view path) const;
    const std::string& token() const;
    // Open connections, HTTP and WebSocket.
    size_t connectionCount() const;

    struct State;

private:
    void sweep();

    std::shared_ptr<State> state_;
};

// A web listener beyond loopback must have TLS and operator accounts: throws
// std::runtime_error naming the address and what is missing, as tlsOptions
// and usersOption, the options that would give it.
void requireTlsBeyondLoopback(const net::HostPort& listen, bool hasTls, std::string_view tlsOptions,
                              bool hasUsers, std::string_view usersOption);

} // namespace kx::web
