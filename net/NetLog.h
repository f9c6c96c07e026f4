// The network layer's logger and the one rule of its log lines: text that
// came from a peer is escaped and cut, so every log line stays one line.
// Command lines are never logged whole (their arguments may hold passwords):
// only their command word.
#pragma once

#include <string>
#include <string_view>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace kx::net {

// "Korvane.Net".
log4cplus::Logger& netLogger();

// Bytes outside printable ASCII as \xHH, so the text cannot break or forge
// a log line; cut after maxBytes with "..." appended. Messages of the codec
// and the line reader are printable already and pass unchanged.
std::string escapeForLog(std::string_view text, size_t maxBytes = 200);

// The command word of a line (up to the first blank), escaped, for log lines.
std::string commandWordForLog(std::string_view line);

} // namespace kx::net
