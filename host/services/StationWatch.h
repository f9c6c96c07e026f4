// Follows the station a pad's pin points at through the station's @watch
// feed: its state document at once and after each change, and how the
// connection stands (linked, offline, refused and why, unreachable).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "Switchyard/CmdHost.h"
#include "net/Connector.h"
#include "net/LineConnection.h"
#include "net/LoopTimer.h"
#include "net/OwnerGuard.h"
#include "net/PeerTrust.h"

namespace kx::host {

// How the watch of one station stands, in words the pad page shows.
struct StationWatchState {
    // "none" (pointed nowhere), "connecting", "up", "offline" (the station
    // went away), "refused" (it said why), "unreachable" (no connection).
    std::string state = "none";
    std::string reason;    // what the station or the connection said; may be empty
    nlohmann::json report; // the last state document while "up", else null
};

// Lives on the loop's thread; the io_context outlives it. The station's
// address and token come from the pin (CmdHost: host, port, remoteArg1 the
// token); the token goes to the station only, never into a log or the state
// told. It dials as the pins do (see net::Connector): over TLS to a station
// the trust names, in clear on loopback only. After a loss it tries again with growing delays,
// capped at maxRetryDelay, after a refusal once refusedRetryDelay is over, for as long as it
// follows that address.
class StationWatch final : private net::LineConnectionDelegate {
public:
    using Listener = std::function<void(const StationWatchState&)>;

    struct Options {
        std::chrono::milliseconds firstRetryDelay{250};
        std::chrono::milliseconds maxRetryDelay{2000};
        // A station that refused will most likely refuse again: asked less often.
        std::chrono::milliseconds refusedRetryDelay{5000};
        std::chrono::milliseconds connectTimeout{3000};
        // The stations dialled over TLS; null: none.
        std::shared_ptr<const net::PeerTrust> trust;
    };

    StationWatch(boost::asio::io_context& io, Listener listener, Options options);
    StationWatch(boost::asio::io_context& io, Listener listener)
        : StationWatch(io, std::move(listener), Options{}) {}
    ~StationWatch();
    StationWatch(const StationWatch&) = delete;
    StationWatch& operator=(const StationWatch&) = delete;

    // Watches the station at address (null: none). The same address as now
    // changes nothing; another one starts over and tells "connecting".
    void follow(const std::optional<CmdHost>& address);

    const StationWatchState& state() const { return state_; }

private:
    void connect();
    void onConnect(std::optional<net::LineStream> stream, const std::string& why);
    void onLine(net::LineConnection& connection, std::string_view line) override;
    void onClosed(net::LineConnection& connection, std::string_view reason) override;
    // Ends the attempt or the feed, tells the new state and retries later.
    void lose(std::string state, std::string reason);
    void stop();
    void tell(std::string state, std::string reason, nlohmann::json report = nullptr);

    const Listener listener_;
    const Options options_;
    std::optional<CmdHost> address_;
    StationWatchState state_;
    std::chrono::milliseconds retryDelay_;
    net::Connector connector_; // the attempt under way; its stream goes to connection_
    std::shared_ptr<net::LineConnection> connection_;
    net::LoopTimer attemptTimer_;
    net::LoopTimer retryTimer_;
    net::OwnerGuard guard_; // destroyed first: pending handlers then find it gone
};

} // namespace kx::host
