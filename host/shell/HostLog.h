// Loggers of the host's own parts, all under "Korvane.Host". Host log lines name
// commands by their command word only: arguments may hold passwords.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace kx::host {

// The logger "Korvane.Host.<part>", looked up each call.
inline log4cplus::Logger hostLogger(const std::string& part) {
    return log4cplus::Logger::getInstance("Korvane.Host." + part);
}

// A part's name as a template argument: hostLogger<"Shell">().
template <size_t N> struct LogPart {
    constexpr LogPart(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// The same logger, looked up once: a lookup builds the name and takes
// log4cplus's lock, too much for lines that run per command. Inline, so
// that a line of every command pays one test for it, not a call.
template <LogPart part> [[gnu::always_inline]] inline log4cplus::Logger& hostLogger() {
    static log4cplus::Logger logger = hostLogger(part.text);
    return logger;
}

} // namespace kx::host
