// A named outbound pin: a connection to a station that the socket service
// points, opens with the link handshake, and keeps open by reconnecting.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "Switchyard/CmdHost.h"
#include "net/Connector.h"
#include "net/LineConnection.h"
#include "net/LoopTimer.h"
#include "net/OwnerGuard.h"
#include "net/PeerTrust.h"

namespace kx::net {

class PinSink;

struct PinOptions {
    // Delay before the first reconnection; doubled after each failed attempt.
    std::chrono::milliseconds firstRetryDelay{100};
    std::chrono::milliseconds maxRetryDelay{3000};
    // A link that stayed open this long was healthy: its loss starts the
    // delays from the first again. A station that takes the link and drops it
    // at once keeps the delays growing instead of being dialled ten times a second.
    std::chrono::milliseconds stableLinkTime{5000};
    // Connect plus handshake; a station that does not answer @ok by then
    // counts as a failed attempt.
    std::chrono::milliseconds attemptTimeout{5000};
    // An open link the station has said nothing on for pingInterval gets
    // @ping; one silent for silenceLimit counts as lost (a frozen station
    // keeps its socket open), is closed and reconnected.
    std::chrono::milliseconds pingInterval{2000};
    std::chrono::milliseconds silenceLimit{5000};
    LineConnectionLimits limits;
    // The stations dialled over TLS (see Connector); null: none, every pin
    // plain and on loopback only.
    std::shared_ptr<const PeerTrust> trust;
};

// States of a pin, in the order an attempt goes through them.
enum class PinState { Idle, Connecting, Handshaking, Connected, WaitingToRetry };
// "idle", "connecting", "handshaking", "connected", "waiting_to_retry".
const char* pinStateName(PinState state);

// Lives on the loop's thread; the io_context outlives it. A pin that was
// pointed once keeps trying its address until pointed elsewhere or destroyed.
// Destroying it closes the connection and raises nothing.
class OutboundPin final : private LineConnectionDelegate {
public:
    OutboundPin(boost::asio::io_context& io, std::string name, PinOptions options = {});
    ~OutboundPin(); // NOLINT(bugprone-exception-escape): see OutboundPin.cpp
    OutboundPin(const OutboundPin&) = delete;
    OutboundPin& operator=(const OutboundPin&) = delete;

    const std::string& name() const { return name_; }

    // Wires the pin to sink (not owned; null unwires). A sink wired while the
    // link is open gets onConnected, from the loop. The sink must stay valid
    // until it is unwired or the pin is gone.
    void setSink(PinSink* sink);

    // Points the pin at address.host:address.port: an open link is closed
    // first (the sink gets onDisconnected), then the pin connects, sends
    // @open with the address's remote fields and waits for @ok. An address
    // without a host or with a port outside 1..65535 is logged at ERROR and
    // changes nothing (false).
    bool point(const CmdHost& address);

    // Queues a command line (without LF) on the open link. Dropped, with a
    // WARN naming the command word, while the link is not open.
    void send(std::string_view line);

    // A fault the owner found in the station's input (a line that does not
    // decode): logs ERROR with why, sends the station @error "<why>", drops
    // the link (the sink gets onDisconnected, from the loop) and reconnects
    // like after a loss.
    void fail(std::string_view why);

    PinState state() const { return state_; }
    bool isConnected() const { return state_ == PinState::Connected; }
    // Where the pin was last pointed.
    const std::optional<CmdHost>& address() const { return address_; }
    // The delay the next retry will wait.
    std::chrono::milliseconds nextRetryDelay() const { return retryDelay_; }
    // Open links lost so far (dropped or gone, not closed by a re-point).
    uint64_t linkLosses() const { return linkLosses_; }
    // Bytes queued on the open link and not yet written.
    size_t bufferedOutput() const { return connection_ ? connection_->bufferedOutput() : 0; }

private:
    void connect();
    void onConnect(std::optional<LineStream> stream, const std::string& why);
    void onHandshakeLine(std::string_view line);
    // Pings an idle link, drops a silent one; runs every so often while connected.
    void checkHeartbeat();
    // Ends the current attempt or link and schedules the next attempt. An
    // open link raises onDisconnected, from the loop when deferEvent.
    void lose(std::string_view why, bool deferEvent);
    // Stops whatever is under way, quietly.
    void stop();
    void scheduleRetry();
    std::string describeAddress() const;

    void onLine(LineConnection& connection, std::string_view line) override;
    void onClosed(LineConnection& connection, std::string_view reason) override;

    const std::string name_;
    const PinOptions options_;
    PinSink* sink_ = nullptr; // not owned; outlives its wiring
    std::optional<CmdHost> address_;
    PinState state_ = PinState::Idle;
    std::chrono::milliseconds retryDelay_;
    std::chrono::steady_clock::time_point linkedAt_; // when the current link got @ok
    bool failedBefore_ = false; // a failure since the last open link: later ones log quieter
    uint64_t linkLosses_ = 0;
    Connector connector_; // the attempt under way; its stream goes to connection_
    std::shared_ptr<LineConnection> connection_;
    LoopTimer attemptTimer_;
    LoopTimer retryTimer_;
    LoopTimer heartbeatTimer_;
    std::chrono::steady_clock::time_point lastPing_; // on the open link
    int32_t pingsSent_ = 0;
    OwnerGuard guard_; // destroyed first: pending handlers then find it gone
};

} // namespace kx::net
