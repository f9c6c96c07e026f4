// The RTSP URLs of a camera's streams, from its video-source record. No login
// is ever put in a URL: credentials go to the player apart, so URLs can be
// logged and shown.
#pragma once

#include <string>

#include "Sourcebank/NetworkVideoSourceRec.h"
#include "station/video/PlayState.h"

namespace kx::station::video {

// rtsp://<address>:<livePort>/live/<sourceNo>, or
// rtsp://<address>:<playbackPort>/playback/<sourceNo>?start=<s>&rate=<r>.
std::string streamUrl(const NetworkVideoSourceRec& source, const StreamRequest& request);

} // namespace kx::station::video
