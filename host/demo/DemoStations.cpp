// Starting the demo's stations and their walls.
#include "demo/DemoStations.h"

#include <ostream>

#include "webserver/AccessToken.h"
#include "webserver/WebRoot.h"

namespace kx::host {

std::vector<DemoStation> startDemoStations(boost::asio::io_context& loop,
                                           const std::vector<std::string>& names,
                                           const DemoSite& site, bool video) {
    // The same catalogue as the pad's lists, so the stations run its tours.
    const std::string catalogue = demoStationCatalogue(site);
    std::vector<DemoStation> stations;
    for (const std::string& name : names) {
        station::StationOptions options;
        // Port 0 lets the system pick a free port, so several stations and demos can run side by
        // side. The port in use is known only from the station, where demoMonitors() reads it.
        options.listen = {"127.0.0.1", 0};
        options.token = web::randomAccessToken();
        options.catalogue = catalogue;
        if (video)
            options.video = station::video::VideoOptions{};
        // Copied before options is moved into the station, because the pad's monitor list needs
        // the token too.
        std::string token = options.token;
        // The wall stays null until serveDemoWalls() fills it in.
        stations.push_back({name, std::move(token),
                            std::make_unique<station::Station>(loop, std::move(options)), nullptr});
    }
    return stations;
}

std::vector<DemoMonitor> demoMonitors(const std::vector<DemoStation>& stations) {
    std::vector<DemoMonitor> monitors;
    monitors.reserve(stations.size());
    // Needs stations that have been started: s.station must be set and know its port.
    for (const DemoStation& s : stations)
        monitors.push_back({s.name, s.station->port(), s.token});
    return monitors;
}

void serveDemoWalls(boost::asio::io_context& loop, std::vector<DemoStation>& stations,
                    const HostConfig& config, std::ostream& out) {
    // The configuration must have web.listen set, as it is read without a check.
    uint16_t nextWallPort = config.web.listen->port;
    for (DemoStation& s : stations) {
        station::WallOptions wall;
        wall.stationName = s.name;
        // With the console on 8080 the walls get 8081, 8082 and so on, the increment coming first
        // to step past the console's own port. When the console's port is 0, the wall keeps the
        // default listen setting.
        if (nextWallPort != 0)
            wall.server.listen = {config.web.listen->host, ++nextWallPort};
        wall.server.token = config.web.token;
        wall.server.tls = config.web.tls;
        wall.server.usersFile = config.web.usersFile;
        wall.server.program = "vidframe-station";
        wall.server.root = web::locateWebRoot();
        // The wall is given the station by reference. DemoStation declares it after the station,
        // so it is destroyed first.
        s.wall = std::make_unique<station::StationWall>(loop, *s.station, std::move(wall));
        out << s.wall->wallLine() << std::endl;
    }
}

} // namespace kx::host
