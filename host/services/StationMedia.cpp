// The host's side of a station's @media feed.
#include "services/StationMedia.h"

#include <nlohmann/json.hpp>

#include "net/HostPort.h"
#include "net/LinkLine.h"
#include "net/MediaLine.h"
#include "net/NetLog.h"
#include "services/StationRequest.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

// Keeps a media feed from one station open only while an address and at least one shown position
// are set. Both follow and show record what is wanted; update then dials or stops to match. A new
// connection first gets the opening request and the shown positions, after which each decoded
// media line goes to the listener. Failures meet in lose, which drops the connection and arms the
// retry timer, and that leads back to update.
log4cplus::Logger& mediaLog() { return hostLogger<"Sockets">(); }

// A key frame of a large picture, in base64, fits many times over.
constexpr size_t kMaxMediaLine = size_t{16} << 20;

} // namespace

StationMedia::StationMedia(boost::asio::io_context& io, Listener listener, Options options)
    : listener_(std::move(listener)), options_(std::move(options)), connector_(io),
      attemptTimer_(io), retryTimer_(io) {}

StationMedia::~StationMedia() { stop(); }

bool StationMedia::follow(const std::optional<CmdHost>& address) {
    // Two empty addresses count as the same, and neither optional is read unless both hold a
    // value.
    if (address.has_value() == address_.has_value() &&
        (!address || sameStation(*address, *address_)))
        return false;
    // Cancels a pending retry as well; otherwise update would find it pending and wait out the old
    // station's delay before dialling the new one.
    stop();
    address_ = address;
    update();
    return true;
}

void StationMedia::show(Shown shown) {
    if (shown == shown_)
        return;
    shown_ = std::move(shown);
    // Only an open connection is told of the change. While one is being made, update leaves it
    // alone and onConnect sends whatever is shown by then; an empty set ends the feed.
    if (connection_ != nullptr && !shown_.empty())
        sendShown();
    else
        update();
}

void StationMedia::update() {
    const bool wanted = address_.has_value() && !shown_.empty();
    if (!wanted)
        stop();
    else if (!isActive() && !retryTimer_.isPending())
        connect();
}

void StationMedia::connect() {
    attemptTimer_.start(options_.connectTimeout, [this] { lose("no answer"); });
    connecting_ = true;
    const auto port = static_cast<uint16_t>(address_->port);
    connector_.start(address_->host, port,
                     options_.trust ? options_.trust->find(address_->host, port) : nullptr,
                     [this](std::optional<net::LineStream> stream, const std::string& why) {
                         onConnect(std::move(stream), why);
                     });
}

void StationMedia::onConnect(std::optional<net::LineStream> stream, const std::string& why) {
    connecting_ = false;
    if (!stream) {
        lose(why);
        return;
    }
    // Only the connecting is timed here, so a station that has no media to send for a while is not
    // taken for lost.
    attemptTimer_.cancel();
    net::LineConnectionLimits limits;
    limits.maxLineLength = kMaxMediaLine;
    limits.maxBufferedOutput = options_.maxBufferedOutput;
    connection_ = net::LineConnection::create(std::move(*stream), "station media", limits);
    connection_->start(this);
    connection_->send(stationRequestLine("media", address_->remoteArg1));
    sendShown();
}

void StationMedia::sendShown() {
    nlohmann::json positions = nlohmann::json::array();
    for (const auto& [set, position] : shown_)
        positions.push_back({set, position});
    // With the pair (a, 1) shown, the line is {"positions":[["a","1"]],"type":"show"}. Bytes that
    // are not valid UTF-8 are replaced, as dump would throw on them by default.
    connection_->send(nlohmann::json{{"type", "show"}, {"positions", positions}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void StationMedia::onLine(net::LineConnection& connection, std::string_view line) {
    // Ignores a connection that stop has let go, so nothing of an old station passes for the
    // present one's.
    if (&connection != connection_.get())
        return;
    if (net::isLinkLine(line)) {
        lose(stationRefusal(line));
        return;
    }
    const auto message = net::readMediaLine(line);
    if (!message) {
        lose("a media line that is not base64");
        return;
    }
    if (listener_)
        listener_(*message);
}

void StationMedia::onClosed(net::LineConnection& connection, std::string_view reason) {
    if (&connection == connection_.get())
        lose(reason);
}

void StationMedia::lose(std::string_view why) {
    // Logged before stop, since why may view text that belongs to the connection.
    LOG4CPLUS_INFO(mediaLog(), "station media "
                                   << net::formatHostPort(
                                          {address_->host, static_cast<uint16_t>(address_->port)})
                                   << ": lost (" << net::escapeForLog(why, 200) << ")");
    stop();
    // Goes through update, not connect, so the wish is checked again when the delay is over.
    retryTimer_.start(options_.retryDelay, [this] { update(); });
}

void StationMedia::stop() {
    attemptTimer_.cancel();
    retryTimer_.cancel();
    connector_.cancel();
    connecting_ = false;
    if (connection_ != nullptr) {
        connection_->close();
        connection_.reset();
    }
}

} // namespace kx::host
