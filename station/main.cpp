// vidframe-station: a standalone monitor station. It accepts pins on a
// loopback port, speaks the video box protocol with every pad behind them,
// reports its whole state on request and, with --web, shows it on a live wall
// page. Its options are read in StationCommandLine; this assembles them.
#include <csignal>
#include <iostream>
#include <memory>
#include <variant>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <log4cplus/initializer.h>
#include <log4cplus/loggingmacros.h>

#include "audit/AuditLog.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleLogging.h"
#include "station/Station.h"
#include "station/StationCommandLine.h"
#include "station/StationLog.h"
#include "station/web/StationWall.h"
#include "webserver/WebRoot.h"

namespace {

// Builds the station (and its wall), prints their lines and serves until
// SIGINT or SIGTERM.
int serve(kx::station::StationProgramOptions options) {
    boost::asio::io_context io;
    try {
        kx::station::Station station(io, std::move(options.station));
        std::cout << "listening " << station.address() << std::endl;
        std::unique_ptr<kx::audit::AuditLog> audit;
        if (!options.auditFile.empty())
            audit = std::make_unique<kx::audit::AuditLog>(
                kx::audit::AuditLogOptions{.path = options.auditFile});
        std::unique_ptr<kx::station::StationWall> wall;
        if (options.wall) {
            options.wall->server.root = kx::web::locateWebRoot();
            options.wall->server.audit = audit.get();
            options.wall->server.program = "vidframe-station";
            wall =
                std::make_unique<kx::station::StationWall>(io, station, std::move(*options.wall));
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

int runStation(int argc, char** argv) {
    auto read = kx::station::readStationCommandLine(argc, argv);
    if (const int* exit = std::get_if<int>(&read))
        return *exit;
    auto& options = std::get<kx::station::StationProgramOptions>(read);
    try {
        kx::cli::configureLogging(options.logging.propertiesFile, options.logging.level);
    } catch (const std::exception& error) {
        std::cerr << "vidframe-station: " << error.what() << '\n';
        return kx::cli::kExitUsage;
    }
    return serve(std::move(options));
}

} // namespace

int main(int argc, char** argv) {
    log4cplus::Initializer logging;
    return kx::cli::runProgram("vidframe-station", [&] { return runStation(argc, argv); });
}
