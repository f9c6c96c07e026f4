// The demo's monitor stations: in process on free loopback ports, each with
// a fresh token that only the pad learns, the site's catalogue and, for a
// person watching, its wall page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "demo/DemoSetup.h"
#include "runtime/HostConfig.h"
#include "station/Station.h"
#include "station/web/StationWall.h"

namespace kx::host {

struct DemoStation {
    std::string name;
    std::string token; // the station's, for the pad's monitor list
    std::unique_ptr<station::Station> station;
    std::unique_ptr<station::StationWall> wall; // with the console only
};

// One station per name, given the site's catalogue; with video, each plays
// its visible positions. Throws std::runtime_error when one cannot start.
std::vector<DemoStation> startDemoStations(boost::asio::io_context& loop,
                                           const std::vector<std::string>& names,
                                           const DemoSite& site, bool video);

// The monitors the pad lists for the stations.
std::vector<DemoMonitor> demoMonitors(const std::vector<DemoStation>& stations);

// Serves each station's wall on a port of its own, with the console's token
// when one is given; on the ports after the console's when that is fixed, so
// a scrape configuration can name them. Prints each wall's line. Throws
// std::runtime_error when a wall cannot bind.
void serveDemoWalls(boost::asio::io_context& loop, std::vector<DemoStation>& stations,
                    const HostConfig& config, std::ostream& out);

} // namespace kx::host
