// Logging of every program: a log4cplus properties file, or by default one
// console appender on standard error at INFO with the one console layout
// (ISO 8601 local date and time with its UTC offset, level, logger, message);
// a level given on the command line overrides the root logger's either way.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace kx::cli {

// "2026-12-25T17:53:10.687+0000 WARN  Korvane.Station - text"
inline constexpr const char* kConsoleLayout = "%D{%Y-%m-%dT%H:%M:%S.%q%z} %-5p %c - %m%n";

struct LoggingOptions {
    std::string propertiesFile;
    std::string level;
};

// --log-config FILE and --log-level LEVEL.
void addLoggingOptions(CLI::App& app, LoggingOptions& options);

// propertiesFile empty: the console default. level empty: keep the file's (or
// INFO). Throws std::runtime_error for a level that log4cplus does not know or
// a file it cannot read.
void configureLogging(const std::string& propertiesFile, const std::string& level);

} // namespace kx::cli
