// Stream URLs of a video-source record.
#include "station/video/StreamUrl.h"

#include <cmath>
#include <cstdio>

namespace kx::station::video {

// Builds an RTSP URL from the record's address, port and source number; only the playback form
// carries the start and rate.
std::string streamUrl(const NetworkVideoSourceRec& source, const StreamRequest& request) {
    // A colon means IPv6, whose brackets keep the port apart: ::1 becomes [::1].
    const bool v6 = source.address.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + source.address + "]" : source.address;
    if (request.live)
        return "rtsp://" + host + ":" + std::to_string(source.livePort) + "/live/" +
               std::to_string(source.sourceNo);
    char rate[32];
    // With %g a whole rate of 1000000 would print as 1e+06.
    if (request.rate == std::floor(request.rate))
        std::snprintf(rate, sizeof rate, "%.0f", request.rate);
    else
        std::snprintf(rate, sizeof rate, "%g", request.rate);
    return "rtsp://" + host + ":" + std::to_string(source.playbackPort) + "/playback/" +
           std::to_string(source.sourceNo) + "?start=" + std::to_string(request.start) +
           "&rate=" + rate;
}

} // namespace kx::station::video
