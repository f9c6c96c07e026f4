// An outbound pin: connect, @open, wait for @ok, carry lines, and after a
// loss try again with growing delays until pointed elsewhere.
#include "net/OutboundPin.h"

#include <algorithm>

#include "Switchyard/CmdParser.h"
#include "net/HostPort.h"
#include "net/LinkLine.h"
#include "net/NetLog.h"
#include "net/PinSink.h"

namespace kx::net {

// Drives a pin as a state machine on the loop's thread, without locks. connect() gets a stream
// from the connector, onConnect() sends @open over it, onHandshakeLine() waits for @ok, and from
// then on onLine() hands command lines to the sink. A fault at any stage ends in lose(), which
// tears things down through stop() and arms the retry timer, whose callback is connect() again.
// Since stop() runs before each new attempt, at most one attempt or link is current at a time.
const char* pinStateName(PinState state) {
    switch (state) {
    case PinState::Idle:
        return "idle";
    case PinState::Connecting:
        return "connecting";
    case PinState::Handshaking:
        return "handshaking";
    case PinState::Connected:
        return "connected";
    case PinState::WaitingToRetry:
        return "waiting_to_retry";
    }
    return "unknown";
}

// retryDelay_ reads the member options_, not the moved-from argument; options_ must stay declared
// before it in the class, as that sets the order of initialization.
OutboundPin::OutboundPin(boost::asio::io_context& io, std::string name, PinOptions options)
    : name_(std::move(name)), options_(std::move(options)), retryDelay_(options_.firstRetryDelay),
      connector_(io), attemptTimer_(io), retryTimer_(io), heartbeatTimer_(io), guard_(io) {}

// NOLINTNEXTLINE(bugprone-exception-escape): it cancels Asio timers, which does not fail on Linux
OutboundPin::~OutboundPin() { stop(); }

void OutboundPin::setSink(PinSink* sink) {
    sink_ = sink;
    if (sink == nullptr || !isConnected())
        return;
    // Posted so that onConnected does not run inside setSink(). By the time it runs the sink may
    // have been replaced or the link lost, so both are checked again.
    guard_.post([this, sink] {
        if (sink_ == sink && isConnected())
            sink->onConnected();
    });
}

bool OutboundPin::point(const CmdHost& address) {
    if (address.host.empty() || address.port < 1 || address.port > 65535) {
        LOG4CPLUS_ERROR(netLogger(), "pin " << name_ << ": cannot point at '"
                                            << escapeForLog(address.host, 60) << "' port "
                                            << address.port << "; pin left as it was");
        return false;
    }
    // Read before stop(), which sets state_ to Idle.
    const bool wasConnected = isConnected();
    stop();
    address_ = address;
    // The new address does not inherit the old one's backoff, and its first failure is logged at
    // WARN again.
    retryDelay_ = options_.firstRetryDelay;
    failedBefore_ = false;
    LOG4CPLUS_INFO(netLogger(), "pin " << name_ << ": pointed at " << describeAddress());
    if (wasConnected)
        guard_.post([this] {
            // sink_ is read when the call runs: a sink wired in the meantime gets the event, an
            // unwired one does not.
            if (sink_ != nullptr)
                sink_->onDisconnected();
        });
    connect();
    return true;
}

void OutboundPin::send(std::string_view line) {
    if (!isConnected()) {
        LOG4CPLUS_WARN(netLogger(),
                       "pin " << name_ << ": not connected; dropped " << commandWordForLog(line));
        return;
    }
    connection_->send(line);
}

void OutboundPin::fail(std::string_view why) {
    if (connection_ == nullptr)
        return;
    LOG4CPLUS_ERROR(netLogger(), "pin " << name_ << ": " << escapeForLog(why) << "; link dropped");
    // The station is told why before the link closes; the pin goes on
    // without waiting for that.
    connection_->finish(composeLinkError(why));
    connection_->detach();
    connection_.reset();
    // state_ is still Connected after a fault on an open link, so lose() counts a loss.
    // connection_ is already null, so the stop() inside it does not close the connection that is
    // still sending @error. The event is deferred because the caller may be the sink, inside its
    // own onLine.
    lose(why, true);
}

void OutboundPin::connect() {
    state_ = PinState::Connecting;
    // One timer spans both connecting and the handshake; it runs until @ok or stop() cancels it.
    attemptTimer_.start(options_.attemptTimeout, [this] {
        lose("no link within " + std::to_string(options_.attemptTimeout.count()) + " ms", false);
    });
    // The cast loses nothing: point() stores only addresses with a port in 1..65535.
    const auto port = static_cast<uint16_t>(address_->port);
    connector_.start(address_->host, port,
                     options_.trust ? options_.trust->find(address_->host, port) : nullptr,
                     [this](std::optional<LineStream> stream, const std::string& why) {
                         onConnect(std::move(stream), why);
                     });
}

void OutboundPin::onConnect(std::optional<LineStream> stream, const std::string& why) {
    if (!stream) {
        lose(why, false);
        return;
    }
    state_ = PinState::Handshaking;
    // Assigned before start(), because onLine() and onClosed() ignore any connection other than
    // connection_.
    connection_ = LineConnection::create(std::move(*stream), "pin " + name_, options_.limits);
    connection_->start(this);
    const CmdHost& address = *address_;
    connection_->send(composeLinkOpen(
        {address.remoteEndpoint, address.remoteArg1, address.remoteArg2, address.extra}));
}

void OutboundPin::onLine(LineConnection& connection, std::string_view line) {
    if (&connection != connection_.get())
        return;
    if (state_ == PinState::Handshaking) {
        onHandshakeLine(line);
        return;
    }
    if (isLinkLine(line)) {
        // Link lines belong to the handshake; after it only @error may come,
        // as the station's last word.
        std::string why = "unexpected link line " + commandWordForLog(line);
        // A line that does not parse keeps the general text above; the link is lost either way.
        try {
            const LinkLine link = parseLinkLine(line);
            if (link.kind == LinkLine::Kind::Error)
                why = "station closed the link: " + escapeForLog(link.why);
        } catch (const CmdParseError&) {
        }
        LOG4CPLUS_ERROR(netLogger(), "pin " << name_ << ": " << why);
        lose(why, false);
        return;
    }
    if (sink_ == nullptr) {
        LOG4CPLUS_WARN(netLogger(),
                       "pin " << name_ << ": nothing wired; dropped " << commandWordForLog(line));
        return;
    }
    // Kept last: the sink may call fail() or point() from here, and both reset connection_.
    sink_->onLine(line);
}

void OutboundPin::onHandshakeLine(std::string_view line) {
    LinkLine link;
    try {
        link = parseLinkLine(line);
    } catch (const CmdParseError& error) {
        LOG4CPLUS_ERROR(netLogger(), "pin " << name_ << ": bad answer to @open from "
                                            << describeAddress() << ": "
                                            << escapeForLog(error.what()));
        lose("bad answer to @open", false);
        return;
    }
    switch (link.kind) {
    case LinkLine::Kind::Ok:
        // Left running, this timer would drop the open link once attemptTimeout had passed.
        attemptTimer_.cancel();
        state_ = PinState::Connected;
        linkedAt_ = std::chrono::steady_clock::now();
        // Starting from the time of @ok puts the first ping at least one pingInterval after it.
        lastPing_ = linkedAt_;
        failedBefore_ = false;
        connection_->answerPings();
        checkHeartbeat();
        LOG4CPLUS_INFO(netLogger(), "pin " << name_ << ": connected to " << describeAddress());
        // Comes after the rest of the setup, as the sink may send lines or point the pin elsewhere
        // from onConnected.
        if (sink_ != nullptr)
            sink_->onConnected();
        return;
    case LinkLine::Kind::Error:
        LOG4CPLUS_ERROR(netLogger(), "pin " << name_ << ": " << describeAddress()
                                            << " refused the link: " << escapeForLog(link.why));
        lose("refused", false);
        return;
    case LinkLine::Kind::Open:
    case LinkLine::Kind::Warn:
    case LinkLine::Kind::Ping:
    case LinkLine::Kind::Pong:
        LOG4CPLUS_ERROR(netLogger(), "pin " << name_ << ": " << commandWordForLog(line) << " from "
                                            << describeAddress() << " in answer to @open");
        lose("bad answer to @open", false);
        return;
    }
}

// Rearms itself every quarter of pingInterval. With the defaults and a station silent from @ok on,
// checks run about every 500 ms, pings go out at about 2000 and 4000 ms, and the link is given up
// at about 5000 ms.
void OutboundPin::checkHeartbeat() {
    const auto now = std::chrono::steady_clock::now();
    const auto silent = now - connection_->lastHeard();
    if (silent >= options_.silenceLimit) {
        lose("station silent for " +
                 std::to_string(
                     std::chrono::duration_cast<std::chrono::milliseconds>(silent).count()) +
                 " ms",
             false);
        // Must not rearm: lose() has reset connection_, which the next check would dereference.
        return;
    }
    if (silent >= options_.pingInterval && now - lastPing_ >= options_.pingInterval) {
        lastPing_ = now;
        connection_->send(composeLinkPing(++pingsSent_));
    }
    // A few checks per interval, so a silence is seen soon after its limit.
    heartbeatTimer_.start(options_.pingInterval / 4, [this] { checkHeartbeat(); });
}

void OutboundPin::onClosed(LineConnection& connection, std::string_view reason) {
    if (&connection != connection_.get())
        return;
    lose(reason, false);
}

void OutboundPin::lose(std::string_view why, bool deferEvent) {
    // Taken before stop() clears the state; it decides between a lost link and a failed attempt in
    // all that follows.
    const bool wasConnected = isConnected();
    stop();
    if (wasConnected) {
        ++linkLosses_;
        LOG4CPLUS_WARN(netLogger(), "pin " << name_ << ": link to " << describeAddress()
                                           << " lost (" << escapeForLog(why) << "); reconnecting");
        // @ok alone does not reset the delay. After failures that waited 100, 200 and 400 ms, a
        // link that lasts 1 s is followed by a wait of 800 ms, one that lasts 5 s by 100 ms.
        if (std::chrono::steady_clock::now() - linkedAt_ >= options_.stableLinkTime)
            retryDelay_ = options_.firstRetryDelay;
    } else if (!failedBefore_) {
        LOG4CPLUS_WARN(netLogger(), "pin " << name_ << ": no link to " << describeAddress() << " ("
                                           << escapeForLog(why) << "); retrying");
    } else {
        LOG4CPLUS_DEBUG(netLogger(), "pin " << name_ << ": no link to " << describeAddress() << " ("
                                            << escapeForLog(why) << ")");
    }
    // After a lost link this is false, so the first failed attempt that follows logs at WARN and
    // later ones at DEBUG.
    failedBefore_ = !wasConnected;
    // Scheduled before the sink hears of it, so that a sink pointing the pin
    // elsewhere from onDisconnected replaces the retry.
    scheduleRetry();
    if (!wasConnected)
        return;
    if (deferEvent)
        guard_.post([this] {
            if (sink_ != nullptr)
                sink_->onDisconnected();
        });
    else if (sink_ != nullptr)
        sink_->onDisconnected();
}

void OutboundPin::scheduleRetry() {
    state_ = PinState::WaitingToRetry;
    // Copied before the doubling, so the first wait is firstRetryDelay itself. The defaults give
    // 100, 200, 400, 800, 1600 and then 3000 ms, where 3200 is capped.
    const auto delay = retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, options_.maxRetryDelay);
    retryTimer_.start(delay, [this] { connect(); });
}

// Raises no sink event and leaves address_, sink_ and retryDelay_ alone. Callers that go on set
// the next state themselves, through connect() or scheduleRetry().
void OutboundPin::stop() {
    attemptTimer_.cancel();
    retryTimer_.cancel();
    heartbeatTimer_.cancel();
    connector_.cancel();
    if (connection_ != nullptr) {
        connection_->close();
        connection_.reset();
    }
    state_ = PinState::Idle;
}

std::string OutboundPin::describeAddress() const {
    if (!address_)
        return "nowhere";
    // The remote arguments may hold a token: only the endpoint name is shown.
    return formatHostPort({address_->host, static_cast<uint16_t>(address_->port)}) + " (endpoint " +
           escapeForLog(address_->remoteEndpoint, 60) + ")";
}

} // namespace kx::net
