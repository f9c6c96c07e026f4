// The logging options `run` and `demo` share.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace kx::host {

struct LoggingOptions {
    std::string propertiesFile;
    std::string level;
};

void addLoggingOptions(CLI::App& sub, LoggingOptions& options);

} // namespace kx::host
