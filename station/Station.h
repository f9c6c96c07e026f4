// A monitor station: listens for pins, opens each with the link handshake and
// then speaks the video box protocol ("vf:") with the pad behind it, all pads
// sharing one StationState. Used by the vidframe-station program and run in
// process by the demo and the tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <nlohmann/json.hpp>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "net/HostPort.h"
#include "net/LineConnection.h"
#include "net/LoopTimer.h"
#include "net/OwnerGuard.h"
#include "net/TcpListener.h"
#include "station/ChangeFeed.h"
#include "station/StateCommands.h"
#include "station/StateFile.h"
#include "station/StationLimits.h"
#include "station/StationMetrics.h"
#include "station/StationReport.h"
#include "station/StationState.h"
#include "station/StationVideoFeed.h"
#include "station/WallMedia.h"
#include "station/video/VideoWall.h"
#include "tls/ServerContext.h"
#include "webserver/PageText.h"

namespace kx::station {

class PadSession;

struct StationOptions {
    net::HostPort listen; // loopback, any free port, unless configured
    std::string token;    // when set, @open must carry it as its first remote argument
    std::string endpointName = "PinCtrl"; // the endpoint @open must name
    // When set, the port speaks only TLS with this certificate: pins,
    // @state and @watch alike.
    std::optional<tls::ServerFiles> tls;
    // A connection that has not sent its first line by then is closed, so
    // silent peers do not pile up.
    std::chrono::milliseconds openTimeout{10000};
    // A pad's lines cost a quarter of a microsecond each: 256 of them before
    // the other peers' turn keep the loop fair and spare it a turn (a poll of
    // the sockets) every 64.
    net::LineConnectionLimits limits{.maxLinesPerWake = 256};
    // How much the pads may store; a command past it is refused with @error.
    StationLimits stateLimits;
    // When set, every visible position with a source plays its camera's stream.
    std::optional<video::VideoOptions> video;
    // Connections open at once (pads, report requests, strangers); more are refused.
    size_t maxConnections = net::kDefaultMaxConnections;
    // When set, the state is loaded from this file at start and kept in it
    // (see StateFile.h): written atomically a moment after a change, the
    // changes of that moment in one write.
    std::string stateFile;
    // When the state file does not load, start from the previous one kept
    // beside it (with a WARN) instead of refusing to start.
    bool stateFallback = false;
    std::chrono::milliseconds saveDelay{50};
    // The site's channels, patterns and tours, given at every start after the
    // state file is loaded (so they replace what it kept under their names):
    // a file, and a text, each in the state file's format.
    std::string catalogueFile;
    std::string catalogue;
    // Unix seconds now: what play clocks and tours go by.
    std::function<double()> clock = systemSeconds;
};

// Lives on the loop's thread; the io_context outlives it. A pad whose input
// is bad is dropped (ERROR log line) and the others carry on. Besides @open,
// a connection may send `@state "<token>"` (the token only when one is set):
// the station answers with its report (see stationReport) as one line of
// JSON and closes; `@watch` and `@media` follow its state and its video
// (StateRequests.h, MediaViewer.h). Its change feed tells watchers after
// every change of its state or of the pads linked.
class Station {
public:
    // Loads the state file (if any) and the catalogue, binds and starts
    // accepting. Throws std::runtime_error when it cannot bind, when it is to
    // listen beyond loopback without a token or without TLS, when the TLS
    // files do not load, when the state file exists but
    // cannot be read or loaded (StateFileError, naming it; the file is left as
    // it is) unless stateFallback is set and the previous file loads, or when
    // the catalogue does not load.
    // Without a token it logs a WARN line.
    Station(boost::asio::io_context& io, StationOptions options);
    // Writes a change not yet saved; closes every connection; no pad is told more.
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    uint16_t port() const { return listener_.port(); }
    // "host:port" as bound.
    std::string address() const { return listener_.address(); }

    const StationState& state() const { return state_; }
    // Pads past the handshake.
    size_t padCount() const;
    StationMetrics& metrics() { return metrics_; }
    std::vector<LinkedPad> linkedPads() const;
    // See stationReport; when the station plays video, each position also has
    // its "stream" (see VideoWall::addToReport).
    nlohmann::json report(LoginFields logins = LoginFields::Masked) const;
    // The report as @state and @watch send it: JSON's texts are UTF-8, so
    // its names and labels are converted as for pages.
    nlohmann::json readersReport() const { return text_.textsToPage(report()); }
    // Calls watcher from the loop after each burst of changes.
    [[nodiscard]] Subscription watch(ChangeFeed::Watcher watcher) {
        return changes_.subscribe(std::move(watcher));
    }
    // Grows with every burst of changes told.
    uint64_t revision() const { return changes_.revision(); }
    // Null when the station plays no video.
    const video::VideoWall* video() const { return video_.get(); }
    video::VideoWall* video() { return video_.get(); }
    // Who is shown which position's media: wall pages and @media connections.
    WallMedia& media() { return *media_; }

private:
    friend class PadSession;

    void accept(boost::asio::ip::tcp::socket socket, net::ConnectionSlot slot);
    // Called by a session whose connection is gone; destroys it from the loop.
    void sessionClosed(uint64_t id);
    // The state changed: it is saved shortly, with what follows it.
    void stateChanged();
    void saveState();
    // Keeps the tour timer on the earliest step due.
    void scheduleTourStep();
    void runTours();
    // Sends each report to its subscriber.
    void deliver(const std::vector<LayoutReport>& reports);
    // Tells every settings subscriber but the pad that stored it.
    void sharePatternTypeConfig(uint64_t from, const char* patternType, const char* setting,
                                int value);

    boost::asio::io_context& io_;
    const StationOptions options_;
    // No after a start from the previous file, until the damaged file is replaced.
    KeepPrevious keepPrevious_ = KeepPrevious::Yes;
    ChangeFeed changes_;
    StationState state_;
    StationMetrics metrics_; // before the sessions, which count into it
    net::LoopTimer saveTimer_;
    net::LoopTimer tourTimer_;
    double tourDue_ = 0;        // unix seconds the tour timer is set for
    size_t unsavedChanges_ = 0; // changes applied since the last save
    std::unique_ptr<video::VideoWall> video_;
    std::unique_ptr<StationVideoFeed> videoFeed_; // tells video_ what state_ does
    web::PageText text_;                          // names in media messages and reports
    std::unique_ptr<WallMedia> media_;            // outlives the sessions that view it
    // Every pad's command lines are parsed, and its replies composed, in
    // these, one line at a time on the loop: a pad holds no buffers for them.
    CmdParser commands_;
    CmdComposer replies_;
    std::map<uint64_t, std::unique_ptr<PadSession>> sessions_;
    uint64_t nextSessionId_ = 1;
    net::OwnerGuard guard_;
    std::shared_ptr<boost::asio::ssl::context> tls_; // null: plain TCP
    net::TcpListener listener_;                      // accepts only once the rest is built
    Subscription healthCheck_;
};

} // namespace kx::station
