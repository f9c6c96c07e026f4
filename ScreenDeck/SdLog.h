// The module's one logger, "Korvane.ScreenDeck", obtained when the library is
// loaded. Lines go through log4cplus's macros, which test isEnabledFor and
// then forcedLog with the source file and line.
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace kx {

log4cplus::Logger& sdLogger();

} // namespace kx

#define SD_LOG_DEBUG(expr) LOG4CPLUS_DEBUG(::kx::sdLogger(), expr)
#define SD_LOG_WARN(expr) LOG4CPLUS_WARN(::kx::sdLogger(), expr)
#define SD_LOG_ERROR(expr) LOG4CPLUS_ERROR(::kx::sdLogger(), expr)
