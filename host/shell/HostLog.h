// Loggers of the host's own parts, all under "Korvane.Host". Host log lines name
// commands by their command word only: arguments may hold passwords.
#pragma once

#include <string>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace kx::host {

// The logger "Korvane.Host.<part>".
inline log4cplus::Logger hostLogger(const std::string& part) {
    return log4cplus::Logger::getInstance("Korvane.Host." + part);
}

} // namespace kx::host
