// The station's wall page: a web server beside the station that shows, live,
// what the station holds: each pattern set's grid with the source, play mode
// and last seek at each position, the running tour, and the pads linked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "net/LoopTimer.h"
#include "station/ChangeFeed.h"
#include "webserver/PageText.h"
#include "webserver/WebServer.h"

namespace kx::station {

class Station;

struct WallOptions {
    std::string stationName; // on the page and in the wall line
    // Loopback and a random token unless given; the root is the web folder
    // that holds wall/.
    web::WebServerOptions server;
};

// Serves on one port: the page at /wall/ (its scripts and styles beside it),
// the snapshot at /wall/state, the station's /metrics and /healthz, and the
// feed at /wall/feed, a WebSocket that sends a snapshot when it opens and
// again after every change of the station (none when nothing the page shows
// changed), and the video of the positions the page shows (see station/WallMedia.h).
// A page still taking earlier snapshots, which one more would push past its
// budget, gets the latest one once it has room instead. A snapshot is
//   {"type": "snapshot", "station": <name>, "revision": <n>,
//    "state": <the station's report without login fields>}
// with every text, names included, decoded from the pads' code page.
// The page sends only which positions it shows. With operator accounts, the
// page, the snapshot and the feed are for accounts that may see the wall
// named as the station, and for the token (a kiosk screen behind the wall).
//
// Lives on the loop's thread; the station outlives it.
class StationWall {
public:
    // Throws std::runtime_error when it cannot bind.
    StationWall(boost::asio::io_context& io, Station& station, WallOptions options);
    ~StationWall();
    StationWall(const StationWall&) = delete;
    StationWall& operator=(const StationWall&) = delete;

    const std::string& stationName() const { return name_; }
    uint16_t port() const { return server_.port(); }
    // The page's address with the token, for a browser.
    std::string url() const;
    // "wall <station name>: <url>", the line a program prints once the page can be opened.
    std::string wallLine() const;

private:
    // Whether the request may see this wall (maySeeWall of the station's
    // name); a refusal of what is recorded.
    bool maySee(const web::WebRequest& request, const std::string& what) const;
    nlohmann::json snapshot() const;
    void publish();
    // Sends the last snapshot to the page, or leaves it behind when that would
    // pass the page's budget.
    void deliver(const std::shared_ptr<web::WebSocketSession>& session);
    // Retries the pages left behind, a moment later, until none is.
    void catchUp();

    Station& station_; // not owned; outlives this
    const std::string name_;
    web::PageText text_;
    web::WebServer server_;
    // Open feeds by address, so a closing one finds its entry.
    std::map<const web::WebSocketSession*, std::shared_ptr<web::WebSocketSession>> feeds_;
    // The state part of the snapshot sent last, which every open page has
    // or is owed, and that whole snapshot.
    std::string lastState_;
    std::string lastSnapshot_;
    const size_t pageBudget_; // the server's maxQueuedBytes
    // Pages owed lastSnapshot_; the timer retries them.
    std::map<const web::WebSocketSession*, std::weak_ptr<web::WebSocketSession>> behind_;
    net::LoopTimer catchUpTimer_;
    Subscription watching_; // last: no change is told before the rest is built
};

} // namespace kx::station
