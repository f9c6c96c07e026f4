// A listening socket on the loop.
#include "net/TcpListener.h"

#include <stdexcept>

#include "net/LinkLine.h"
#include "net/NetLog.h"

namespace kx::net {

namespace {

// Pause after a failed accept (out of descriptors, say) before the next one.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

} // namespace

ConnectionSlot::ConnectionSlot(std::shared_ptr<size_t> open) : open_(std::move(open)) { ++*open_; }

ConnectionSlot& ConnectionSlot::operator=(ConnectionSlot&& other) noexcept {
    if (this != &other) {
        if (open_)
            --*open_;
        open_ = std::move(other.open_);
    }
    return *this;
}

ConnectionSlot::~ConnectionSlot() {
    if (open_)
        --*open_;
}

TcpListener::TcpListener(boost::asio::io_context& io, const HostPort& where, AcceptHandler onAccept,
                         size_t maxConnections)
    : acceptor_(io), onAccept_(std::move(onAccept)), maxConnections_(maxConnections),
      retryTimer_(io), guard_(io) {
    boost::system::error_code error;
    const std::string host = where.host == "localhost" ? "127.0.0.1" : where.host;
    const auto ip = boost::asio::ip::make_address(host, error);
    if (error)
        throw std::runtime_error("cannot listen on " + formatHostPort(where) + ": '" + where.host +
                                 "' is not an IP address");
    const boost::asio::ip::tcp::endpoint endpoint(ip, where.port);
    acceptor_.open(endpoint.protocol(), error);
    if (!error)
        acceptor_.set_option(boost::asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor_.bind(endpoint, error);
    if (!error)
        acceptor_.listen(boost::asio::socket_base::max_listen_connections, error);
    if (error)
        throw std::runtime_error("cannot listen on " + formatHostPort(where) + ": " +
                                 error.message());
    LOG4CPLUS_INFO(netLogger(), "listening on " << address());
    acceptNext();
}

TcpListener::~TcpListener() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

uint16_t TcpListener::port() const {
    boost::system::error_code error;
    return acceptor_.local_endpoint(error).port();
}

std::string TcpListener::address() const {
    boost::system::error_code error;
    const auto endpoint = acceptor_.local_endpoint(error);
    return formatHostPort({endpoint.address().to_string(), endpoint.port()});
}

void TcpListener::acceptNext() {
    acceptor_.async_accept(guard_.wrap(
        [this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
            onAccept(error, std::move(socket));
        }));
}

void TcpListener::onAccept(const boost::system::error_code& error,
                           boost::asio::ip::tcp::socket socket) {
    if (error == boost::asio::error::operation_aborted)
        return;
    if (error) {
        LOG4CPLUS_WARN(netLogger(), "accept on " << address() << " failed: " << error.message());
        retryTimer_.start(kAcceptRetryDelay, [this] { acceptNext(); });
        return;
    }
    if (*open_ >= maxConnections_) {
        refuse(std::move(socket));
    } else {
        refusing_ = false;
        onAccept_(std::move(socket), ConnectionSlot(open_));
    }
    acceptNext();
}

void TcpListener::refuse(boost::asio::ip::tcp::socket socket) {
    if (!refusing_) {
        refusing_ = true;
        LOG4CPLUS_WARN(netLogger(), "listener on " << address() << ": " << maxConnections_
                                                   << " connections open, the cap; refusing new "
                                                      "ones until one closes");
    }
    // A fresh socket's send buffer is empty, so this short line goes out
    // without blocking; whether the peer gets it does not matter further.
    static const std::string kRefusal = composeLinkError("too many connections") + "\n";
    boost::system::error_code ignored;
    socket.non_blocking(true, ignored);
    socket.write_some(boost::asio::buffer(kRefusal), ignored);
    socket.close(ignored);
}

} // namespace kx::net
