// The station's logger, "Korvane.Station". Its lines follow the network
// layer's rules (net/NetLog.h): peer text escaped, commands by word only.
#pragma once

#include <log4cplus/logger.h>

namespace kx::station {

log4cplus::Logger& stationLogger();

} // namespace kx::station
