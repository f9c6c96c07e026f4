// The station's logger.
#include "station/StationLog.h"

namespace kx::station {

log4cplus::Logger& stationLogger() {
    static log4cplus::Logger logger = log4cplus::Logger::getInstance("Korvane.Station");
    return logger;
}

} // namespace kx::station
