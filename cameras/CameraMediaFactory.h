// The media factory of one simulated camera's live or playback path: builds
// the test picture with the camera's label, a clock and the time strip burnt
// in, encoded as the camera sends it (H.264 or JPEG). For playback
// the clock starts at the request's start and runs at its rate, read from the
// URL of each client (each gets media of its own).
#pragma once

#include <optional>

#include <gst/rtsp-server/rtsp-media-factory.h>

#include "cameras/CameraClock.h"
#include "cameras/CameraConfig.h"

namespace kx::cameras {

// A new factory (a GstRTSPMediaFactory; the caller owns the reference) for
// the camera, which it copies. Live media is shared by every client of the path.
GstRTSPMediaFactory* newCameraMediaFactory(const CameraSpec& camera, bool live);

// The request a playback media of such a factory serves; null for live media
// and media of other factories.
std::optional<PlaybackRequest> mediaPlaybackRequest(GstRTSPMedia* media);

} // namespace kx::cameras
