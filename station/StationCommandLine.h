// The vidframe-station program's command line: its options, their help
// text and their checks, read into what the program assembles.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/ConsoleLogging.h"
#include "station/Station.h"
#include "station/web/StationWall.h"

namespace kx::station {

struct StationProgramOptions {
    StationOptions station;
    // With --web: the wall page, its root still to be located.
    std::optional<WallOptions> wall;
    std::string auditFile; // the wall's logins and refusals; empty: none
    cli::LoggingOptions logging;
};

// Reads and checks the command line (and the wall's token from its file or
// the environment). The options, or the code to exit with at once: 0 after
// --help or --version, 2 for a usage or configuration error, told on
// standard error and naming the option.
std::variant<StationProgramOptions, int> readStationCommandLine(int argc, char** argv);

} // namespace kx::station
