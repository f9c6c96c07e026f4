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
// the snapshot at /wall/state, the positions' pictures at /wall/picture (see
// WallPictures.h), the station's /metrics and /healthz, and the feed at
// /wall/feed, a WebSocket that sends a snapshot when it opens and again after
// every change of the station (none when nothing the page shows changed). A
// snapshot is
//   {"type": "snapshot", "station": <name>, "revision": <n>,
//    "state": <the station's report without login fields>}
// with every text, names included, decoded from the pads' code page.
// The page sends nothing; what it sends is ignored.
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
    nlohmann::json snapshot() const;
    void publish();

    Station& station_; // not owned; outlives this
    const std::string name_;
    web::PageText text_;
    web::WebServer server_;
    // Open feeds by address, so a closing one finds its entry.
    std::map<const web::WebSocketSession*, std::shared_ptr<web::WebSocketSession>> feeds_;
    // The state part of the snapshot sent last, which every open page has.
    std::string lastState_;
    Subscription watching_; // last: no change is told before the rest is built
};

} // namespace kx::station
