// vidframe-station: a standalone monitor station. It accepts pins on a
// loopback port, speaks the video box protocol with every pad behind them,
// reports its whole state on request and, with --web, shows it on a live wall
// page.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <log4cplus/initializer.h>
#include <log4cplus/loggingmacros.h>

#include "cli/CommandLine.h"
#include "cli/ConsoleLogging.h"
#include "net/HostPort.h"
#include "station/Station.h"
#include "station/StationLog.h"
#include "station/web/StationWall.h"
#include "webserver/AccessToken.h"
#include "webserver/WebRoot.h"

namespace {

constexpr const char* kFooter = R"(
Connections:
  A pin opens with  @open "PinCtrl" "<token>" "<arg2>" "<extra>"  and gets
  @ok, or @error "<why>" and is closed. Then vf: command lines flow both ways.
  A connection that sends  @state  (or  @state "<token>"  when a token is set)
  as its first line gets the station's whole state as one line of JSON and is
  closed. Passwords show as "***".

Wall page:
  With --web, the station serves a page that shows, live, each pattern set's
  grid as the station has it and the pads linked. Every request needs the
  page's access token: from --web-token-file, else $VIDFRAME_STATION_WEB_TOKEN,
  else a random one for this run. No login of a camera reaches the page.
  The page's data, for tools: /wall/state (JSON, the same token).
  The same port answers /metrics (Prometheus text format) and /healthz to the
  token, also given as  Authorization: Bearer <token>.

Video:
  With --video, each position with a source that the layout shows plays
  rtsp://<address>:<livePort>/live/<sourceNo> (login from the record, never
  in a URL), or after a seek or a recorded play mode
  rtsp://<address>:<playbackPort>/playback/<sourceNo>?start=<unix s>&rate=<r>.
  Play modes: Stop pauses, Step shows the next picture (0.1 s on), Forward 1x,
  Backward -1x, FastForward 4x, FastBackward -4x, Live back to live. A failing
  stream is retried with growing delays (0.5 s to 8 s). Nothing is decoded:
  H.264 goes to the wall page as fragmented MP4, JPEG as it comes. @state
  gives each position a "stream": {"state": connecting|playing|lost|failed|
  refused|stopped, "frames", "elements" (of its pipeline), ...}.

Access:
  Without a token the station listens on loopback only (and says so with a
  WARN line); to listen on another address give it a token.

Output:
  The first line on standard output is  listening HOST:PORT  once the port is
  bound; with --web the next one is  wall <name>: <address of the page>  once
  the page can be opened. Log lines go to standard error.)";

constexpr const char* kWebTokenVariable = "VIDFRAME_STATION_WEB_TOKEN";

// The wall's token: from the file, else the environment, else none (a random one).
std::string webToken(const std::string& tokenFile) {
    if (!tokenFile.empty())
        return kx::web::readAccessTokenFile(tokenFile);
    const char* token = std::getenv(kWebTokenVariable);
    return token != nullptr ? token : "";
}

int runStation(int argc, char** argv) {
    CLI::App app{"vidframe-station: a monitor station that pads reach through pins",
                 "vidframe-station"};
    std::string listen = "127.0.0.1:0";
    std::string token;
    kx::cli::LoggingOptions logging;
    std::string name = "station";
    std::string web;
    std::string webTokenFile;
    std::string stateFile;
    size_t maxConnections = kx::net::kDefaultMaxConnections;
    app.add_option("--listen", listen, "HOST:PORT to accept pins on; port 0 takes any free port")
        ->capture_default_str();
    app.add_option("--token", token,
                   "token every @open (and @state) must carry; none when empty. Read from "
                   "VIDFRAME_STATION_TOKEN when not given, which keeps it off the process list")
        ->envname("VIDFRAME_STATION_TOKEN");
    bool video = false;
    std::string cameraNetworks(kx::station::video::CameraNetworks::kDefault);
    app.add_flag("--video", video, "play each visible position's camera stream (see Video below)");
    app.add_option("--camera-networks", cameraNetworks,
                   "comma-separated networks (CIDR) whose cameras may be played; sources "
                   "elsewhere show as refused and are never contacted")
        ->capture_default_str();
    app.add_option("--name", name, "the station's name on its wall page")->capture_default_str();
    app.add_option("--web", web,
                   "serve the wall page on HOST:PORT (port 0 takes any free port); off when not "
                   "given. Keep it on 127.0.0.1 unless you mean otherwise");
    app.add_option("--web-token-file", webTokenFile,
                   "file whose first line is the wall page's access token")
        ->check(CLI::ExistingFile);
    app.add_option("--state", stateFile,
                   "FILE that keeps the station's state across restarts: loaded at start "
                   "(a file that does not load stops the start and is left as it is), "
                   "replaced atomically a moment after each change");
    app.add_option("--max-connections", maxConnections,
                   "connections served at once; more are refused with @error")
        ->capture_default_str()
        ->check(CLI::Range(size_t{1}, size_t{1} << 20));
    kx::cli::addLoggingOptions(app, logging);
    app.footer(kFooter);
    kx::cli::addProgramBasics(app);
    if (const std::optional<int> exit = kx::cli::parseCommandLine(app, argc, argv))
        return *exit;

    const std::optional<kx::net::HostPort> where = kx::net::parseHostPort(listen);
    if (!where) {
        std::cerr << "--listen: '" << listen << "' is not HOST:PORT\n";
        return kx::cli::kExitUsage;
    }
    try {
        kx::cli::configureLogging(logging.propertiesFile, logging.level);
    } catch (const std::exception& error) {
        std::cerr << "vidframe-station: " << error.what() << '\n';
        return kx::cli::kExitUsage;
    }
    const auto networks = kx::station::video::CameraNetworks::parse(cameraNetworks);
    if (!networks) {
        std::cerr << "--camera-networks: '" << cameraNetworks
                  << "' is not a list of networks such as 127.0.0.0/8,::1/128\n";
        return 2;
    }
    const std::optional<kx::net::HostPort> webAt =
        web.empty() ? std::nullopt : kx::net::parseHostPort(web);
    if (!web.empty() && !webAt) {
        std::cerr << "--web: '" << web << "' is not HOST:PORT\n";
        return kx::cli::kExitUsage;
    }

    boost::asio::io_context io;
    try {
        kx::station::StationOptions options;
        options.listen = *where;
        options.token = token;
        if (video)
            options.video = kx::station::video::VideoOptions{*networks};
        options.stateFile = stateFile;
        options.maxConnections = maxConnections;
        kx::station::Station station(io, std::move(options));
        std::cout << "listening " << station.address() << std::endl;
        std::unique_ptr<kx::station::StationWall> wall;
        if (webAt) {
            kx::station::WallOptions wallOptions;
            wallOptions.stationName = name;
            wallOptions.server.listen = *webAt;
            wallOptions.server.token = webToken(webTokenFile);
            wallOptions.server.root = kx::web::locateWebRoot();
            wall = std::make_unique<kx::station::StationWall>(io, station, std::move(wallOptions));
            std::cout << wall->wallLine() << std::endl;
        }
        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
        io.run();
    } catch (const std::exception& error) {
        LOG4CPLUS_FATAL(kx::station::stationLogger(), error.what());
        return kx::cli::kExitFailed;
    }
    return kx::cli::kExitDone;
}
} // namespace

int main(int argc, char** argv) {
    log4cplus::Initializer logging;
    return kx::cli::runProgram("vidframe-station", [&] { return runStation(argc, argv); });
}
