// The video part's logger.
#include "station/video/VideoLog.h"

namespace kx::station::video {

log4cplus::Logger& videoLogger() {
    static log4cplus::Logger logger = log4cplus::Logger::getInstance("Korvane.Station.Video");
    return logger;
}

} // namespace kx::station::video
