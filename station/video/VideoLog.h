// The video part's logger, "Korvane.Station.Video": a child of the station's,
// so it follows the station's level. Its lines follow the network layer's
// rules (net/NetLog.h): peer text escaped.
#pragma once

#include <log4cplus/logger.h>

namespace kx::station::video {

log4cplus::Logger& videoLogger();

} // namespace kx::station::video
