// Logging of screendeck-host: a log4cplus properties file, or by default one
// console appender on standard error at INFO; a level given on the command
// line overrides the root logger's level either way.
#pragma once

#include <string>

namespace kx::host {

// propertiesFile empty: the console default. level empty: keep the file's (or
// INFO). Throws std::runtime_error for a level that log4cplus does not know or
// a file it cannot read.
void configureLogging(const std::string& propertiesFile, const std::string& level);

} // namespace kx::host
