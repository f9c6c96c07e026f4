// The media of a pad's station, for the pad's pages: the host asks the
// station the pad's pin points at for the positions the pages show, with
// `@media "<token>"` on the station's pad port (station/MediaViewer.h), and
// hands on each media message. The token goes to the station only; the
// pages never learn it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/io_context.hpp>

#include "Switchyard/CmdHost.h"
#include "net/Connector.h"
#include "net/LineConnection.h"
#include "net/LoopTimer.h"
#include "net/PeerTrust.h"

namespace kx::host {

// Lives on the loop's thread; the io_context outlives it. Holds a connection
// only while it follows a station and some position is shown. After a loss
// (the station went away, or dropped a host too slow for it) it tries again
// after retryDelay, for as long as that holds.
class StationMedia final : private net::LineConnectionDelegate {
public:
    // One media message in the wall's format (station/WallMedia.h).
    using Listener = std::function<void(std::string_view message)>;
    // (set, position), names as the station's pages have them.
    using Shown = std::set<std::pair<std::string, std::string>>;

    struct Options {
        std::chrono::milliseconds retryDelay{1000};
        std::chrono::milliseconds connectTimeout{3000};
        // Unsent show lines past which the station counts as gone.
        size_t maxBufferedOutput = size_t{1} << 20;
        // The stations dialled over TLS; null: none.
        std::shared_ptr<const net::PeerTrust> trust;
    };

    StationMedia(boost::asio::io_context& io, Listener listener, Options options);
    StationMedia(boost::asio::io_context& io, Listener listener)
        : StationMedia(io, std::move(listener), Options{}) {}
    ~StationMedia();
    StationMedia(const StationMedia&) = delete;
    StationMedia& operator=(const StationMedia&) = delete;

    // The station at address (null: none). Another one than now stops the
    // feed of the old one at once: no message of it follows. Whether it was
    // another one.
    bool follow(const std::optional<CmdHost>& address);
    // What the pages show now.
    void show(Shown shown);

    // Whether a connection is open or being made.
    bool isActive() const { return connection_ != nullptr || connecting_; }

private:
    // Opens or closes the connection as follow and show have it.
    void update();
    void connect();
    void onConnect(std::optional<net::LineStream> stream, const std::string& why);
    void onLine(net::LineConnection& connection, std::string_view line) override;
    void onClosed(net::LineConnection& connection, std::string_view reason) override;
    void lose(std::string_view why);
    void stop();
    void sendShown();

    const Listener listener_;
    const Options options_;
    std::optional<CmdHost> address_;
    Shown shown_;
    net::Connector connector_; // the attempt under way; its stream goes to connection_
    bool connecting_ = false;
    std::shared_ptr<net::LineConnection> connection_;
    net::LoopTimer attemptTimer_;
    net::LoopTimer retryTimer_;
};

} // namespace kx::host
