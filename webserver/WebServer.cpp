// The listener, the HTTP sessions (plain or TLS) and the access rules of the web server.
#include "webserver/WebServer.h"

#include <chrono>
#include <optional>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <log4cplus/loggingmacros.h>

#include "audit/AuditLog.h"
#include "net/LogBurst.h"
#include "net/NetLog.h"
#include "net/TokenCompare.h"
#include "webserver/AccessToken.h"
#include "webserver/LoginPage.h"
#include "webserver/SessionCookie.h"
#include "webserver/StaticFiles.h"
#include "webserver/internal/ServerState.h"

namespace kx::web {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace internal {

// Accepts connections, reads HTTP requests one at a time on each and answers with a login form, a
// registered route, a page or a static file, or hands the socket over to a WebSocket. A session is
// a loop of asynchronous steps: read, identify the caller, pick an answer, write, read again.
// Listener, route tables, accounts gate and open connections sit in one shared state, which the
// sessions co-own, so it can outlive the server object. Password checks leave the loop for a small
// thread pool and come back by post, so the answer is again made on the loop.
log4cplus::Logger& webLogger() {
    static log4cplus::Logger logger = log4cplus::Logger::getInstance("Korvane.Web");
    return logger;
}

// Plain HTTP sessions report an empty id and are skipped here, since identify() looks at their
// cookie with each request. A WebSocket is identified once, at its upgrade, so without this pass
// it would stay open after its login session ended.
void closeEndedSessions(WebServer::State& state) {
    const auto now = AccountsGate::Clock::now();
    // Looping over the set itself would break as soon as a connection erased itself from it during
    // shutdown().
    const std::set<Connection*> open = state.connections;
    for (Connection* connection : open)
        if (!connection->sessionId().empty() && !state.gate->isLive(connection->sessionId(), now))
            connection->shutdown();
}

} // namespace internal

namespace {

using internal::webLogger;

// Password checks at once; a login past them is asked to try again. Each
// takes tens of milliseconds and 64 MiB.
constexpr int kMaxVerifying = 4;
// How often the users file is looked at and old sessions ended.
constexpr std::chrono::milliseconds kSweepEvery{1000};
// A client that sends nothing for this long is dropped.
constexpr std::chrono::seconds kReadTimeout{30};
// A TLS handshake or goodbye that takes longer is given up.
constexpr std::chrono::seconds kTlsTimeout{10};
// Headers are small; the rest of the request budget is for a body.
constexpr size_t kMaxHeaderBytes = size_t{8} * 1024;

template <class Stream> constexpr bool kIsTls = std::is_same_v<Stream, internal::TlsStream>;

// Gives "?" when the peer is already gone. The port is left out because a client gets a new one
// with each connection, and the login delay is asked for by address.
std::string addressOf(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    const auto endpoint = socket.remote_endpoint(error);
    return error ? "?" : endpoint.address().to_string();
}

std::string peerOf(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    const auto endpoint = socket.remote_endpoint(error);
    if (error)
        return "?";
    return net::formatHostPort({endpoint.address().to_string(), endpoint.port()});
}

// The request's path (decoded) and query parameters (decoded, the token left out).
std::optional<WebRequest> parseTarget(std::string_view target) {
    WebRequest request;
    const size_t question = target.find('?');
    // Without a '?' question is npos, and substr(0, npos) takes the whole target as the path.
    if (!percentDecode(target.substr(0, question), request.path))
        return std::nullopt;
    if (question == std::string_view::npos)
        return request;
    std::string_view query = target.substr(question + 1);
    // For "/a?x=1&token=s&y" this stores x as "1" and y as "", and drops token, so route handlers
    // do not find it in the query. Of a repeated name the last value stays. One part that cannot
    // be decoded rejects the whole target.
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        std::string name, value;
        if (!percentDecode(pair.substr(0, eq), name))
            return std::nullopt;
        if (eq != std::string_view::npos && !percentDecode(pair.substr(eq + 1), value))
            return std::nullopt;
        if (name != "token" && !name.empty())
            request.query[name] = value;
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return request;
}

// Which hosts the page may be opened as: the loopback names and the bound address.
bool isOwnHost(const WebServer::State& state, std::string_view host) {
    const uint16_t port = state.listener->port();
    const std::string suffix = ":" + std::to_string(port);
    // With port 8080 the loop accepts "localhost:8080" but not a bare "localhost"; the comparison
    // is exact, letter case included. The Host check matters because fromOwnPage() compares Origin
    // with Host: a foreign name that resolves to this machine would otherwise agree with itself.
    for (const std::string& name :
         {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]")})
        if (host == name + suffix)
            return true;
    return host == state.listener->address();
}

std::string encodePath(std::string_view path);

// The same answer for every resource without the token: nothing about what exists.
constexpr std::string_view kDenied = "access denied";

// One class serves both stream types, with kIsTls choosing the steps that differ. A session is
// kept alive by the shared_ptr bound into its pending handler. When a step starts no further
// operation, the last reference goes, the session is destroyed and its socket closes with it.
template <class Stream>
class HttpSession final : public internal::Connection,
                          public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    // peer_ and address_ are read from the stream before it is moved into stream_. The order of
    // the member declarations decides this, so declaring stream_ above them would have them ask a
    // moved-from socket.
    HttpSession(std::shared_ptr<WebServer::State> state, Stream stream, net::ConnectionSlot slot)
        : state_(std::move(state)), peer_(peerOf(beast::get_lowest_layer(stream).socket())),
          address_(addressOf(beast::get_lowest_layer(stream).socket())), stream_(std::move(stream)),
          slot_(std::move(slot)), loginTimer_(state_->io) {
        // The set holds a plain pointer and owns nothing, so the destructor has to take it out
        // again.
        state_->connections.insert(this);
    }
    ~HttpSession() override { state_->connections.erase(this); }

    // Kept apart from the constructor because shared_from_this() and weak_from_this() work only
    // once a shared_ptr owns the object.
    void start() {
        // A connection still without its token is closed when the listener
        // needs its place or its time is up.
        slot_.onDisplaced([weak = weak_from_this()] {
            // A weak pointer, since the slot is a member of this session: a strong one stored
            // there would make the session keep itself alive.
            if (auto self = weak.lock())
                self->shutdown();
        });
        if constexpr (kIsTls<Stream>) {
            beast::get_lowest_layer(stream_).expires_after(kTlsTimeout);
            stream_.async_handshake(
                boost::asio::ssl::stream_base::server,
                beast::bind_front_handler(&HttpSession::onHandshake, shared_from_this()));
        } else {
            readNext();
        }
    }

    // Closes at once, without a TLS goodbye. Pending operations then complete with an error and
    // their handlers let go of the session. Errors are ignored, so a second call does no harm.
    void shutdown() override {
        boost::system::error_code ignored;
        beast::get_lowest_layer(stream_).socket().close(ignored);
        // During a login's delay no read or write is pending, so closing the socket alone would
        // not wake the session.
        loginTimer_.cancel();
    }

    const std::string& sessionId() const override {
        static const std::string none;
        return none;
    }

private:
    using std::enable_shared_from_this<HttpSession<Stream>>::shared_from_this;
    using std::enable_shared_from_this<HttpSession<Stream>>::weak_from_this;

    // Nothing is served to a client that does not speak TLS (plain HTTP included).
    void onHandshake(beast::error_code error) {
        if (state_->stopped)
            return shutdown();
        if (error) {
            KX_LOG_BURST(WARN, webLogger(),
                         "TLS handshake with " << peer_ << " failed: " << error.message());
            return shutdown();
        }
        readNext();
    }

    void readNext() {
        // A Beast parser takes one message, so each request gets a new one. buffer_ is kept
        // instead of cleared: it may already hold the start of the next request when a client
        // sends several in a row.
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(kMaxHeaderBytes));
        parser_->body_limit(state_->options.maxRequestBytes);
        // The deadline counts from here and is not renewed by arriving bytes, so it spans the
        // reading of the whole request, headers and body, however many reads that takes.
        beast::get_lowest_layer(stream_).expires_after(kReadTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
    }

    void onRead(beast::error_code error, size_t) {
        // A TLS client that said goodbye gets the server's before the close.
        if constexpr (kIsTls<Stream>)
            if (!state_->stopped && error == http::error::end_of_stream)
                return finishSending();
        // In these cases there is no one to answer, or the server is going away, so the connection
        // ends without a reply.
        if (state_->stopped || error == http::error::end_of_stream ||
            error == boost::asio::error::operation_aborted || error == beast::error::timeout)
            return shutdown();
        if (error == http::error::body_limit || error == http::error::header_limit ||
            error == http::error::buffer_overflow) {
            KX_LOG_BURST(WARN, webLogger(), "request from " << peer_ << " too large");
            // The connection must close after this answer: the unread rest of the request would
            // otherwise be taken for the start of the next one.
            return reply(textReply(http::status::payload_too_large, "request too large"), true);
        }
        // A browser closes an idle keep-alive TLS connection without TLS's
        // closing message: a close like any other, not a bad request.
        if (error == boost::asio::error::eof || error == boost::asio::error::connection_reset ||
            error == http::error::partial_message ||
            error == boost::asio::ssl::error::stream_truncated)
            return shutdown();
        if (error) {
            KX_LOG_BURST(WARN, webLogger(),
                         "bad request from " << peer_ << ": " << error.message());
            // Closing is passed as true instead of close_, which handle() sets and which may still
            // describe the previous request.
            return reply(textReply(http::status::bad_request, "bad request"), true);
        }
        handle(parser_->release());
    }

    http::response<http::string_body> textReply(http::status status, std::string_view line) {
        http::response<http::string_body> res{status, version_};
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.body() = std::string(line) + "\n";
        return res;
    }

    // Whether the request shows the token: in its Authorization header, in
    // the subprotocol offer of an upgrade, or in the query (for tools).
    bool hasToken(const internal::HttpRequest& req) const {
        const std::string& expected = state_->options.token;
        // A missing header or parameter gives an empty string, which is turned down before the
        // comparison. The expected token itself is not empty, since the constructor draws one when
        // the options bring none.
        const auto matches = [&](const std::string& given) {
            return !given.empty() && net::constantTimeEquals(given, expected);
        };
        return matches(bearerToken(req[http::field::authorization])) ||
               matches(parseSubprotocolOffer(req[http::field::sec_websocket_protocol],
                                             internal::kSubprotocol)
                           .token) ||
               matches(queryParameter(req.target(), "token"));
    }

    // Who a request comes from: a live session's account, else the token,
    // else no one.
    struct Caller {
        // True with a null account means that the caller showed the token. The page guard is not
        // asked about such a caller, and answerSession() reports it as "token".
        bool authorized = false;
        std::shared_ptr<const accounts::Account> account;
        std::string sessionId;    // of a live session
        bool staleCookie = false; // a session cookie that opens nothing
    };

    Caller identify(const internal::HttpRequest& req) const {
        Caller caller;
        if (state_->gate) {
            // A live session wins, and the token is then not looked at. A cookie that opens
            // nothing does not refuse the request by itself: a valid token beside it still
            // authorizes, and staleCookie is read in deny() alone.
            std::string id = cookieValue(req[http::field::cookie], state_->cookieName);
            if (!id.empty()) {
                caller.account = state_->gate->accountOf(id, AccountsGate::Clock::now());
                if (caller.account)
                    caller.sessionId = std::move(id);
                else
                    caller.staleCookie = true;
            }
        }
        caller.authorized = caller.account != nullptr || hasToken(req);
        return caller;
    }

    void deny(const Caller& caller, const WebRequest& target) {
        KX_LOG_BURST(WARN, webLogger(), "request from " << peer_ << " without a valid token");
        // Without accounts there is nothing to log in to, so the answer is 403 and not the 401
        // given below.
        if (!state_->gate)
            return reply(textReply(http::status::forbidden, kDenied), close_);
        // A client that sends no session cookie is just logged. One whose cookie opens nothing
        // also goes to the gate's record of refusals, with its path escaped and cut for the log.
        if (caller.staleCookie)
            state_->gate->recordRefusal("", address_, "", "", net::escapeForLog(target.path, 80),
                                        "no live session");
        reply(textReply(http::status::unauthorized, "log in first"), close_);
    }

    // A page asked for without a session goes to the login form, and back.
    void toLogin(const WebRequest& target) {
        http::response<http::string_body> res{http::status::see_other, version_};
        // The path is decoded by now, so it must be encoded again: a '&' in it becomes %26 and
        // stays part of the one value next. "/a b" gives "/login?next=/a%20b". The page's own
        // query is not carried along.
        res.set(http::field::location, "/login?next=" + encodePath(target.path));
        reply(std::move(res), close_);
    }

    void handle(internal::HttpRequest req) {
        // Both are set before anything can reply, since the answers below are built from version_
        // and close_.
        version_ = req.version();
        close_ = !req.keep_alive();
        const Caller caller = identify(req);
        // Tells the listener's slot that this connection has shown who it is, see start(). It
        // comes before the target is parsed, so an authorized client with a malformed target is
        // admitted too.
        if (caller.authorized)
            slot_.admit();
        auto target = parseTarget(req.target());
        if (!target)
            return reply(textReply(http::status::bad_request, "bad request target"), close_);
        target->account = caller.account;
        target->address = address_;

        // These paths come before the access checks because a visitor without a session has to
        // reach them. On a server without accounts they have no special meaning and go on to the
        // routes and files.
        if (state_->gate && (target->path == "/login" || target->path == "/logout"))
            return handleLogin(req, *target, caller);
        if (state_->gate && target->path == "/session")
            return answerSession(caller);

        // Looked at before the routes and files, since an upgrade is itself a GET and would
        // otherwise be answered like one. The session id handed on is empty for a caller who came
        // with the token.
        if (beast::websocket::is_upgrade(req)) {
            if (!caller.authorized)
                return deny(caller, *target);
            return upgrade(std::move(req), *target, caller.sessionId);
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return reply(textReply(http::status::method_not_allowed, "only GET and HEAD"), close_);
        const bool head = req.method() == http::verb::head;

        // Routes come before pages and files, so a route hides a file of the same path. HEAD runs
        // the route in full; reply() then leaves out the body and keeps its length.
        if (auto route = state_->routes.find(target->path); route != state_->routes.end()) {
            if (!caller.authorized)
                return deny(caller, *target);
            WebReply answer = route->second(*target);
            http::response<http::string_body> res{static_cast<http::status>(answer.status),
                                                  version_};
            res.set(http::field::content_type, answer.contentType);
            res.body() = std::move(answer.body);
            return reply(std::move(res), close_, head);
        }
        // A plain request for a WebSocket path is refused just like an upgrade without
        // authorization. An authorized one goes on to the pages and files below.
        if (state_->sockets.count(target->path) > 0 && !caller.authorized)
            return deny(caller, *target);
        // Page shells and static files hold no data: they are served to anyone,
        // but for the pages of a server with accounts, which need a login.
        std::optional<std::filesystem::path> file;
        // The prefix "/pad" matches "/pad" and "/pad/3" but not "/padding"; "/pad/" matches
        // "/pad/3" but not "/pad". The loop does not stop at a match, so where several prefixes
        // fit, the last one in the table's order decides.
        for (const auto& [prefix, page] : state_->pages)
            if (target->path == prefix ||
                (prefix.ends_with('/') && target->path.starts_with(prefix)) ||
                target->path.starts_with(prefix + "/"))
                file = state_->options.root / page;
        if (!file && !state_->options.root.empty())
            file = resolveUnderRoot(state_->options.root, target->path);
        if (!file)
            return reply(textReply(http::status::not_found, "not found"), close_, head);
        // A page shell holds no data, so a kiosk screen (?kiosk, its token in
        // the fragment) is given it; a person without a session logs in first.
        if (state_->gate && contentTypeFor(*file).starts_with("text/html")) {
            // The presence of kiosk counts, whatever its value. Browsers do not send the fragment,
            // so the screen's token cannot be checked at this point; routes and upgrades ask for
            // it later.
            if (!caller.authorized && target->query.count("kiosk") == 0)
                return toLogin(*target);
            // Only logged-in accounts are put to the guard. A caller without an account, by token
            // or as a kiosk screen, passes without it, and an unset guard lets each account
            // through.
            if (caller.account && state_->pageGuard && !state_->pageGuard(*target))
                return reply(textReply(http::status::forbidden, kDenied), close_, head);
        }
        serveFile(*file, head);
    }

    void handleLogin(const internal::HttpRequest& req, const WebRequest& target,
                     const Caller& caller) {
        const bool login = target.path == "/login";
        if (login && (req.method() == http::verb::get || req.method() == http::verb::head)) {
            const auto next = target.query.find("next");
            return replyPage(http::status::ok,
                             loginPage(next == target.query.end() ? "/" : next->second, false),
                             req.method() == http::verb::head);
        }
        if (req.method() != http::verb::post)
            return reply(textReply(http::status::method_not_allowed, "only GET and POST"), close_);
        // A form of another site must not log a visitor in or out.
        if (!postedFromOwnPage(req))
            return reply(textReply(http::status::forbidden, "origin refused"), close_);
        if (!login) {
            // Without a live session there is nothing to end, but the cookie is cleared and the
            // visitor sent to the form all the same.
            if (!caller.sessionId.empty()) {
                state_->gate->logout(caller.sessionId, address_);
                // Closes the connections opened under this session now and not at the next sweep,
                // which may be a second away.
                internal::closeEndedSessions(*state_);
            }
            // See Other makes the browser fetch the form with GET, so reloading it does not post
            // the logout again.
            http::response<http::string_body> res{http::status::see_other, version_};
            res.set(http::field::location, "/login");
            res.set(http::field::set_cookie, clearedSessionCookie(state_->cookieName));
            return reply(std::move(res), close_);
        }
        auto fields = parseFormBody(req.body());
        // Kept in members because the check ends after req is gone. No further request is read
        // before the reply, so nothing overwrites them in the meantime.
        login_.name = fields["user"];
        login_.next = fields["next"];
        // The count takes in logins still waiting for their delay as well as those being checked:
        // with four under way, a fifth gets 503. The pool has two threads, so two of the four may
        // be queued there.
        if (state_->verifying->load() >= kMaxVerifying)
            return reply(
                textReply(http::status::service_unavailable, "too many logins at once; try again"),
                close_);
        // While the server runs, each login takes this back once: in the timer's handler when the
        // wait was cancelled, else in the pool after the check. A new way out that missed it would
        // lower the limit for good.
        ++*state_->verifying;
        // What comes back is a callable that runs on a pool thread, so it must not touch anything
        // the loop's thread may change at the same time.
        auto check = state_->gate->checkPassword(login_.name, std::move(fields["password"]));
        const auto delay =
            state_->gate->loginDelay(address_, login_.name, AccountsGate::Clock::now());
        // The delay is spent on a timer and before the check, so a slowed-down login holds up
        // neither the loop nor one of the pool's threads.
        loginTimer_.expires_after(delay);
        // The session lives on in the handlers; it is let go on the loop's
        // thread only, the pool hands it back there.
        loginTimer_.async_wait(
            [self = shared_from_this(), check = std::move(check)](beast::error_code error) mutable {
                const auto& server = self->state_;
                // A cancelled wait means that shutdown() has closed the socket, so there is no one
                // left to answer. After a stop the pool must not be given new work either.
                if (error || server->stopped) {
                    --*server->verifying;
                    return;
                }
                boost::asio::post(*server->verifiers,
                                  [self = std::move(self), check = std::move(check)]() mutable {
                                      const bool passed = check();
                                      --*self->state_->verifying;
                                      // The executor is fetched first because self is moved into
                                      // the handler on the next line. That move also leaves the
                                      // pool's task without a reference, so the session cannot be
                                      // destroyed on this thread.
                                      auto loop = self->state_->io.get_executor();
                                      boost::asio::post(loop, [self = std::move(self), passed] {
                                          self->loginChecked(passed);
                                      });
                                  });
            });
    }

    void loginChecked(bool passed) {
        // The server object may be gone by the time this handler runs. The state is still there,
        // since the session co-owns it.
        if (state_->stopped)
            return shutdown();
        // Called for a failed check as well, so that the gate learns of both outcomes. The id
        // decides and not passed: an empty one means no session, even where the password was
        // right.
        const std::string id =
            state_->gate->finishLogin(address_, login_.name, passed, AccountsGate::Clock::now());
        if (id.empty()) {
            KX_LOG_BURST(WARN, webLogger(), "login from " << peer_ << " failed");
            return replyPage(http::status::unauthorized, loginPage(login_.next, true), false);
        }
        LOG4CPLUS_INFO(webLogger(),
                       "login of " << net::escapeForLog(login_.name, 64) << " from " << peer_);
        http::response<http::string_body> res{http::status::see_other, version_};
        // next has travelled through a link and a form field, so it goes through safeNextPath()
        // before it becomes a redirect.
        res.set(http::field::location, safeNextPath(login_.next));
        res.set(http::field::set_cookie,
                sessionCookie(
                    state_->cookieName, id,
                    std::chrono::duration_cast<std::chrono::seconds>(SessionTable::kLifetime)));
        reply(std::move(res), close_);
    }

    // Who the page is logged in as, for its name and logout button.
    void answerSession(const Caller& caller) {
        if (!caller.authorized)
            return reply(textReply(http::status::unauthorized, "log in first"), close_);
        // The default for a caller with the token, who has no account to take a name and role
        // from.
        nlohmann::json who{{"user", "token"}, {"role", "token"}};
        if (caller.account)
            who = {{"user", caller.account->name},
                   {"role", accounts::roleName(caller.account->role)}};
        http::response<http::string_body> res{http::status::ok, version_};
        res.set(http::field::content_type, "application/json");
        res.body() = who.dump();
        reply(std::move(res), close_);
    }

    void replyPage(http::status status, std::string html, bool head) {
        http::response<http::string_body> res{status, version_};
        res.set(http::field::content_type, "text/html; charset=utf-8");
        res.body() = std::move(html);
        reply(std::move(res), close_, head);
    }

    void serveFile(const std::filesystem::path& file, bool head) {
        std::error_code fsError;
        if (!std::filesystem::is_regular_file(file, fsError))
            return reply(textReply(http::status::not_found, "not found"), close_, head);
        http::file_body::value_type body;
        beast::error_code error;
        body.open(file.c_str(), beast::file_mode::scan, error);
        if (error)
            return reply(textReply(http::status::not_found, "not found"), close_, head);
        // Read now, because body is moved into the response below and the length is needed after
        // that.
        const auto size = body.size();
        if (head) {
            // For HEAD the file is opened for its size alone. The length is set by hand, and
            // reply() leaves empty bodies out of prepare_payload(), which would work it out from
            // the body.
            http::response<http::empty_body> res{http::status::ok, version_};
            res.set(http::field::content_type, contentTypeFor(file));
            res.content_length(size);
            return reply(std::move(res), close_);
        }
        http::response<http::file_body> res{std::piecewise_construct,
                                            std::make_tuple(std::move(body)),
                                            std::make_tuple(http::status::ok, version_)};
        res.set(http::field::content_type, contentTypeFor(file));
        res.content_length(size);
        reply(std::move(res), close_);
    }

    // Whether a request names this server's page as its origin (browsers
    // send Origin with every form post and upgrade).
    bool fromOwnPage(const internal::HttpRequest& req) const {
        const std::string host(req[http::field::host]);
        const std::string scheme = kIsTls<Stream> ? "https://" : "http://";
        return isOwnHost(*state_, host) && req[http::field::origin] == scheme + host;
    }

    // A form post: browsers say where it comes from in Sec-Fetch-Site, and
    // in Origin ("null" under the pages' no-referrer policy). A tool that
    // sends neither is no visitor's browser.
    bool postedFromOwnPage(const internal::HttpRequest& req) const {
        const std::string_view site = req["Sec-Fetch-Site"];
        // When the header is there it decides alone: "same-site" and "cross-site" are refused even
        // if Origin would match. Browsers send "none" for requests the user started directly.
        if (!site.empty())
            return site == "same-origin" || site == "none";
        const std::string_view origin = req[http::field::origin];
        return origin.empty() || origin == "null" || fromOwnPage(req);
    }

    void upgrade(internal::HttpRequest req, const WebRequest& target, std::string sessionId) {
        const auto route = state_->sockets.find(target.path);
        if (route == state_->sockets.end())
            return reply(textReply(http::status::not_found, "not found"), true);
        // A page elsewhere must not drive the console through a visitor's
        // browser: the upgrade must come from a page this server served.
        if (!fromOwnPage(req)) {
            KX_LOG_BURST(WARN, webLogger(),
                         "WebSocket from "
                             << peer_ << " refused: origin '"
                             << net::escapeForLog(std::string(req[http::field::origin]), 80)
                             << "'");
            return reply(textReply(http::status::forbidden, "origin refused"), true);
        }
        // Stream and slot leave this session here, so nothing may read, write or reply on it
        // afterwards. No handler holds it any longer, so it is destroyed once the current one
        // returns, which also takes it out of the connection set.
        internal::startWebSocket(state_, std::move(stream_), std::move(slot_), std::move(req),
                                 route->second, target, std::move(sessionId));
    }

    // Sends one answer and then either closes or reads on. A request must get here at most once: a
    // second call would start an overlapping write and free the message still being sent.
    template <class Body> void reply(http::response<Body>&& res, bool close, bool head = false) {
        internal::addSecurityHeaders(res);
        res.keep_alive(!close);
        // An empty body stands for a HEAD answer whose length was set already.
        if constexpr (!std::is_same_v<Body, http::empty_body>)
            res.prepare_payload();
        // Has to follow prepare_payload(), which takes the length from the body while it is still
        // whole.
        if constexpr (std::is_same_v<Body, http::string_body>)
            if (head)
                res.body().clear(); // Content-Length stays the full size
        // async_write() works on a reference, so the message must live until onWrite(), and
        // pending_ sees to that. As a shared_ptr<void> it can hold a response of any body type and
        // still destroy it properly.
        auto message = std::make_shared<http::response<Body>>(std::move(res));
        pending_ = message;
        // need_eof() is true for an answer whose end only the close of the connection can show, so
        // it closes even when the client asked for keep-alive.
        http::async_write(stream_, *message,
                          beast::bind_front_handler(&HttpSession::onWrite, shared_from_this(),
                                                    close || message->need_eof()));
    }

    void onWrite(bool close, beast::error_code error, size_t) {
        pending_.reset();
        if (error || close || state_->stopped)
            return finishSending();
        readNext();
    }

    // The end of the answers: a TLS goodbye first, then the socket's.
    void finishSending() {
        if constexpr (kIsTls<Stream>) {
            // A new deadline, as the client may not answer the goodbye. When it runs out the
            // handler is still called, and shutdown() closes the socket whatever the error was.
            beast::get_lowest_layer(stream_).expires_after(kTlsTimeout);
            stream_.async_shutdown(
                [self = shared_from_this()](beast::error_code) { self->shutdown(); });
        } else {
            // Closes only the sending half, so that the client can read the answer to its end. The
            // socket itself closes with the session, which no handler keeps alive from here.
            beast::error_code ignored;
            stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        }
    }

    std::shared_ptr<WebServer::State> state_;
    const std::string peer_;
    const std::string address_; // peer_ without its port
    Stream stream_;
    net::ConnectionSlot slot_;
    // The login being checked: the wait the throttle asks for, and the form's fields.
    boost::asio::steady_timer loginTimer_;
    struct {
        std::string name;
        std::string next;
    } login_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<void> pending_; // the reply being written
    // Of the request being answered: its HTTP version, and whether the
    // connection closes after the answer (Connection: close, or HTTP/1.0
    // without keep-alive).
    unsigned version_ = 11;
    bool close_ = false;
};

// Past the cap: the answer a browser understands, then the listener closes.
void refuseInHttp(boost::asio::ip::tcp::socket& socket) {
    // The Content-Length counts the last line: 20 characters and the newline make 21. Change the
    // two together.
    static const std::string kRefusal = "HTTP/1.1 503 Service Unavailable\r\n"
                                        "Content-Type: text/plain; charset=utf-8\r\n"
                                        "Content-Length: 21\r\n"
                                        "Connection: close\r\n\r\n"
                                        "too many connections\n";
    boost::system::error_code ignored;
    // A single write with its error ignored: the client is turned away whether or not it gets the
    // text.
    socket.write_some(boost::asio::buffer(kRefusal), ignored);
}

std::string encodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // isalnum() must not be given a negative value, which a char above 0x7F can be. The byte
        // 0xC3 becomes "%C3": 0xC3 >> 4 is 12, 'C', and 0xC3 & 0xF is 3.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

} // namespace

WebServer::WebServer(boost::asio::io_context& io, WebServerOptions options)
    : state_(std::make_shared<State>(io)) {
    // An empty token is replaced with or without accounts, so hasToken() has something to compare
    // with in both cases.
    if (options.token.empty())
        options.token = randomAccessToken();
    state_->options = std::move(options);
    // Throws before the listener is created, so a refused configuration has not opened a port.
    requireTlsBeyondLoopback(state_->options.listen, state_->options.tls.has_value(),
                             "TLS certificate and key files", !state_->options.usersFile.empty(),
                             "a users file");
    if (state_->options.tls)
        state_->tls.emplace(tls::serverContext(*state_->options.tls, "TLS certificate", "TLS key"));
    if (!state_->options.usersFile.empty()) {
        state_->gate = std::make_unique<AccountsGate>(AccountsOptions{
            state_->options.usersFile, state_->options.audit, state_->options.program});
        state_->verifiers = std::make_unique<boost::asio::thread_pool>(2);
        state_->sweep = std::make_unique<net::LoopTimer>(io);
    }
    // The state owns the listener and the listener keeps this handler, so a shared_ptr here would
    // be a cycle and the state would not be freed.
    std::weak_ptr<State> weak = state_;
    auto onAccept = [weak](boost::asio::ip::tcp::socket socket, net::ConnectionSlot slot) {
        auto state = weak.lock();
        if (!state)
            return;
        if (state->tls)
            std::make_shared<HttpSession<internal::TlsStream>>(
                state, internal::TlsStream(std::move(socket), *state->tls), std::move(slot))
                ->start();
        else
            std::make_shared<HttpSession<internal::PlainStream>>(
                state, internal::PlainStream(std::move(socket)), std::move(slot))
                ->start();
    };
    // Past the cap a TLS client gets no answer it could read: just the close.
    net::TcpListener::Refusal refusal = refuseInHttp;
    if (state_->tls)
        refusal = [](boost::asio::ip::tcp::socket&) {};
    state_->listener = std::make_unique<net::TcpListener>(io, state_->options.listen, onAccept,
                                                          state_->options.limits, refusal);
    if (state_->gate) {
        // Needs the port, which port() asks of the listener, so this cannot move above the
        // listener's creation.
        state_->cookieName = sessionCookieName(port());
        sweep();
    }
}

void WebServer::sweep() {
    // The timer is started anew from its own handler, so the next pass is timed from the end of
    // this one. Capturing this works because the destructor resets the timer. The users file is
    // refreshed first, so that sessions it ends lose their connections in the same pass.
    state_->sweep->start(kSweepEvery, [this] {
        state_->gate->refresh(AccountsGate::Clock::now());
        internal::closeEndedSessions(*state_);
        sweep();
    });
}

WebServer::~WebServer() {
    // Set first, so that handlers still to run on the loop see it and stop instead of reading or
    // answering further. The listener and the sweep go next, so no connection is added while the
    // rest is taken down.
    state_->stopped = true;
    state_->listener.reset();
    state_->sweep.reset();
    // No check finishes after the server: those under way end, the rest are dropped.
    if (state_->verifiers) {
        state_->verifiers->stop();
        state_->verifiers->join();
    }
    // Copy first: a connection may leave the set while it shuts down.
    const std::set<internal::Connection*> open = state_->connections;
    for (internal::Connection* connection : open)
        connection->shutdown();
}

// Adding a path again replaces its earlier handler. Requests are matched by the decoded path,
// exactly and without the query.
void WebServer::addRoute(std::string path, WebRoute route) {
    state_->routes[std::move(path)] = std::move(route);
}

// The file is joined to options.root when a request comes in, and a missing one is answered with
// 404 then, not here.
void WebServer::addPage(std::string prefix, std::filesystem::path file) {
    state_->pages[std::move(prefix)] = std::move(file);
}

void WebServer::addWebSocket(std::string path, WebSocketRoute route) {
    state_->sockets[std::move(path)] = std::move(route);
}

void WebServer::setPageGuard(std::function<bool(const WebRequest&)> guard) {
    state_->pageGuard = std::move(guard);
}

bool WebServer::hasAccounts() const { return state_->gate != nullptr; }

void WebServer::recordRefusal(const WebRequest& request, std::string pad, std::string wall,
                              const std::string& what, const std::string& why) const {
    LOG4CPLUS_WARN(webLogger(), what << " refused to " << net::escapeForLog(request.user(), 64)
                                     << " from " << request.address << ": " << why);
    // Without an audit log the refusal is still in the server's log, written above.
    if (state_->options.audit == nullptr)
        return;
    audit::AuditEvent event;
    event.user = request.user();
    event.address = request.address;
    event.program = state_->options.program;
    event.pad = std::move(pad);
    event.wall = std::move(wall);
    event.action = what + " refused";
    event.detail = why;
    state_->options.audit->record(event);
}

// The path may be in any of the three tables, and erasing one that is absent does nothing.
// Connections already opened through it are not closed here.
void WebServer::remove(const std::string& path) {
    state_->routes.erase(path);
    state_->pages.erase(path);
    state_->sockets.erase(path);
}

uint16_t WebServer::port() const { return state_->listener->port(); }

std::string WebServer::address() const { return state_->listener->address(); }

std::string WebServer::url(std::string_view path) const {
    // The slash is added below, so "pad", "/pad" and "//pad" give the same link. encodePath() also
    // turns '?' into %3F, so a query cannot be passed in through path.
    while (path.starts_with('/'))
        path.remove_prefix(1);
    std::string host = state_->options.listen.host;
    if (host == "0.0.0.0" || host == "::" || host == "localhost" || host.empty())
        host = "127.0.0.1";
    std::string url = (state_->tls ? "https://" : "http://") + net::formatHostPort({host, port()}) +
                      "/" + encodePath(path);
    // Browsers keep the fragment to themselves, so opening the link does not put the token in the
    // request line. With accounts the visitor logs in, and the link carries no token.
    if (!state_->gate)
        url += "#token=" + state_->options.token;
    return url;
}

const std::string& WebServer::token() const { return state_->options.token; }

// Counts the connections registered right now, those that have not yet shown a token or session
// among them.
size_t WebServer::connectionCount() const { return state_->connections.size(); }

void requireTlsBeyondLoopback(const net::HostPort& listen, bool hasTls, std::string_view tlsOptions,
                              bool hasUsers, std::string_view usersOption) {
    // Loopback needs neither TLS nor accounts; any other host needs both.
    if ((hasTls && hasUsers) || net::isLoopbackHost(listen.host))
        return;
    // With neither given the text reads "TLS: give <tlsOptions>, and <usersOption>"; with TLS
    // alone it reads "operator accounts: give <usersOption>"; with users alone it ends after the
    // TLS options.
    std::string missing;
    if (!hasTls)
        missing = "TLS: give " + std::string(tlsOptions) + (hasUsers ? "" : ", and ");
    else
        missing = "operator accounts: give ";
    if (!hasUsers)
        missing += std::string(usersOption);
    throw std::runtime_error("web pages on " + net::formatHostPort(listen) +
                             " would be beyond loopback without " + missing +
                             ", or listen on 127.0.0.1");
}

} // namespace kx::web
