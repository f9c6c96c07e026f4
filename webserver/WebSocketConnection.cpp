// WebSocket sessions: the accepted handshake, JSON messages in, a queue of
// text messages out.
#include <deque>

#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <log4cplus/loggingmacros.h>

#include "net/LogBurst.h"
#include "net/NetLog.h"
#include "webserver/AccessToken.h"
#include "webserver/internal/ServerState.h"

namespace kx::web::internal {
namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

// Runs one WebSocket over a plain or TLS stream, from the accepted handshake to the close. One
// chain of handlers reads: each message is checked, parsed and given to the route before the next
// read starts. A second chain writes the queue front to back, one message at a time. The pending
// handlers hold shared pointers to the object, while the server's set holds only a raw one, so it
// lives as long as an operation or a route handler keeps it. Two flags steer both chains: one set
// between opening and the end, one once closing has begun.
template <class Stream>
class WebSocketConnection final : public WebSocketSession,
                                  public Connection,
                                  public std::enable_shared_from_this<WebSocketConnection<Stream>> {
public:
    WebSocketConnection(std::shared_ptr<WebServer::State> state, Stream stream,
                        net::ConnectionSlot slot, WebSocketRoute route, WebRequest request,
                        std::string sessionId)
        : state_(std::move(state)), route_(std::move(route)), request_(std::move(request)),
          sessionId_(std::move(sessionId)), ws_(std::move(stream)), slot_(std::move(slot)) {
        // The peer may already have gone, so the lookup takes an error code instead of throwing,
        // and the name falls back to "?".
        boost::system::error_code error;
        const auto endpoint = beast::get_lowest_layer(ws_).socket().remote_endpoint(error);
        peer_ =
            error ? "?" : net::formatHostPort({endpoint.address().to_string(), endpoint.port()});
        state_->connections.insert(this);
    }
    ~WebSocketConnection() override { state_->connections.erase(this); }

    // Separate from the constructor because shared_from_this() works only once a shared pointer
    // owns the object.
    void start(const HttpRequest& upgrade) {
        // The WebSocket stream brings its own timeouts, set next; a deadline left on the TCP
        // stream would still run and could cut a healthy socket.
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // A browser that offered subprotocols fails the socket unless one is chosen.
        const bool offered =
            parseSubprotocolOffer(upgrade[beast::http::field::sec_websocket_protocol], kSubprotocol)
                .offersName;
        // The choice is captured by value because the decorator runs later, when the response is
        // built. A subprotocol the page did not offer must not be answered either, as browsers
        // fail that handshake.
        ws_.set_option(websocket::stream_base::decorator([offered](websocket::response_type& res) {
            addSecurityHeaders(res);
            if (offered)
                res.set(beast::http::field::sec_websocket_protocol, kSubprotocol);
        }));
        ws_.read_message_max(state_->options.maxMessageBytes);
        ws_.async_accept(
            upgrade, beast::bind_front_handler(&WebSocketConnection::onAccept, shared_from_this()));
    }

    void send(std::string text) override { queue(std::move(text), false); }
    void sendBinary(std::string bytes) override { queue(std::move(bytes), true); }

    size_t queuedBytes() const override { return queuedBytes_; }

    // Does nothing before the handshake or after the end. Messages already queued still go out:
    // with three waiting, onWrite() sends all three and then the close frame, while queue() takes
    // no more.
    void close() override {
        if (!open_ || closing_)
            return;
        closing_ = true;
        // A close frame may not overtake a message being written.
        if (queue_.empty())
            sendClose();
    }

    const WebRequest& request() const override { return request_; }
    const std::string& peer() const override { return peer_; }
    const std::string& sessionId() const override { return sessionId_; }

    // Cuts the TCP socket with no close frame, so whatever is still queued is lost. A pending read
    // then fails and leads to finished().
    void shutdown() override {
        closing_ = true;
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    using std::enable_shared_from_this<WebSocketConnection<Stream>>::shared_from_this;

    void onAccept(beast::error_code error) {
        // Returning without a new operation lets go of the last shared pointer; onOpen has not
        // run, so onClose does not either.
        if (error || state_->stopped)
            return;
        // Set before onOpen, since queue() drops whatever is sent while this is false. Reading
        // starts after onOpen returns, so no message reaches the route before it.
        open_ = true;
        if (route_.onOpen)
            route_.onOpen(shared_from_this());
        readNext();
    }

    void readNext() {
        ws_.async_read(buffer_,
                       beast::bind_front_handler(&WebSocketConnection::onRead, shared_from_this()));
    }

    void onRead(beast::error_code error, size_t) {
        if (error) {
            if (error == websocket::error::message_too_big)
                KX_LOG_BURST(WARN, webLogger(),
                             "page " << peer_ << " sent a message over "
                                     << state_->options.maxMessageBytes << " bytes; closed");
            return finished();
        }
        const std::string text = beast::buffers_to_string(buffer_.data());
        // The stream appends to the buffer, so without this the next message would arrive joined
        // to this one.
        buffer_.consume(buffer_.size());
        if (state_->stopped)
            return finished();
        if (!ws_.got_text())
            return refuse("a binary message");
        // Rights are those of a live session: one that ended acts no more.
        if (!sessionId_.empty() && !state_->gate->isLive(sessionId_, AccountsGate::Clock::now())) {
            state_->gate->recordRefusal(request_.user(), request_.address, "", "", "message",
                                        "session ended");
            return shutdown();
        }
        // With false as the last argument a syntax error gives a discarded value instead of an
        // exception.
        const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
        if (message.is_discarded())
            return refuse("a message that is not JSON");
        if (route_.onMessage) {
            try {
                route_.onMessage(*this, message);
            } catch (const WebMessageError& e) {
                // Only these two kinds of exception cost just the socket; others pass on to the
                // event loop's caller.
                return refuse(e.what());
            } catch (const nlohmann::json::exception& e) {
                return refuse(e.what());
            }
        }
        // Once closing, the close handshake reads what the page still sends.
        if (!closing_)
            readNext();
    }

    // A malformed message costs the page its socket, and nothing else.
    void refuse(std::string_view why) {
        KX_LOG_BURST(WARN, webLogger(),
                     "page " << peer_ << " sent " << net::escapeForLog(why) << "; closed");
        close();
    }

    void queue(std::string message, bool binary) {
        if (!open_ || closing_)
            return;
        // The budget is for the backlog behind the message being written: a
        // page that has taken all it was sent gets the next message whatever
        // its size (the first snapshot of a large state).
        if (!queue_.empty() && queuedBytes_ + message.size() > state_->options.maxQueuedBytes) {
            // The message being written counts too: at a limit of 8 MiB, with 5 MiB unsent,
            // another 3 MiB fits and one byte more drops the page.
            KX_LOG_BURST(WARN, webLogger(), "page " << peer_ << " reads too slowly; dropped");
            return shutdown();
        }
        queuedBytes_ += message.size();
        queue_.push_back({std::move(message), binary});
        // A size of one means nothing was being written; otherwise onWrite() carries on, as the
        // stream allows one write at a time.
        if (queue_.size() == 1)
            writeNext();
    }

    void writeNext() {
        ws_.binary(queue_.front().binary);
        // The buffer only points at the bytes, so the message stays at the front until onWrite();
        // adding to the back of a deque does not move it.
        ws_.async_write(
            boost::asio::buffer(queue_.front().bytes),
            beast::bind_front_handler(&WebSocketConnection::onWrite, shared_from_this()));
    }

    void onWrite(beast::error_code error, size_t) {
        if (error)
            return shutdown();
        queuedBytes_ -= queue_.front().bytes.size();
        queue_.pop_front();
        if (!queue_.empty())
            return writeNext();
        if (closing_)
            sendClose();
    }

    void sendClose() {
        ws_.async_close(websocket::close_code::normal,
                        [self = shared_from_this()](beast::error_code) { self->finished(); });
    }

    // The read loop has ended: the page is gone or the socket closed.
    void finished() {
        const bool wasOpen = open_;
        open_ = false;
        if (wasOpen && !state_->stopped && route_.onClose)
            route_.onClose(*this);
    }

    std::shared_ptr<WebServer::State> state_;
    // A copy, so removing the path from the server leaves this socket's callbacks intact.
    WebSocketRoute route_;
    WebRequest request_;
    const std::string sessionId_;
    std::string peer_;
    websocket::stream<Stream> ws_;
    net::ConnectionSlot slot_; // admitted: the upgrade carried the token
    beast::flat_buffer buffer_;
    struct Outgoing {
        std::string bytes;
        bool binary;
    };
    std::deque<Outgoing> queue_; // front: being written
    // Kept equal to the sum of the sizes in queue_.
    size_t queuedBytes_ = 0;
    bool open_ = false;
    bool closing_ = false;
};

} // namespace

template <class Stream>
void startWebSocket(std::shared_ptr<WebServer::State> state, Stream stream,
                    net::ConnectionSlot slot, HttpRequest upgrade, WebSocketRoute route,
                    WebRequest request, std::string sessionId) {
    auto connection = std::make_shared<WebSocketConnection<Stream>>(
        std::move(state), std::move(stream), std::move(slot), std::move(route), std::move(request),
        std::move(sessionId));
    connection->start(std::move(upgrade));
}

// The template's body is in this source file, so each stream type used elsewhere needs its
// instantiation here to link.
template void startWebSocket<PlainStream>(std::shared_ptr<WebServer::State>, PlainStream,
                                          net::ConnectionSlot, HttpRequest, WebSocketRoute,
                                          WebRequest, std::string);
template void startWebSocket<TlsStream>(std::shared_ptr<WebServer::State>, TlsStream,
                                        net::ConnectionSlot, HttpRequest, WebSocketRoute,
                                        WebRequest, std::string);

} // namespace kx::web::internal
