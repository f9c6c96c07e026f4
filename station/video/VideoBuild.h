// Whether this build plays video: one configured without GStreamer's
// development packages does not (cmake/OptionalParts.cmake), and says why.
#pragma once

namespace kx::station::video {

#ifdef SD_WITHOUT_VIDEO
inline constexpr bool kBuiltWithVideo = false;
#else
inline constexpr bool kBuiltWithVideo = true;
#endif

inline constexpr const char* kNoVideoInThisBuild =
    "this build has no video (it was configured without GStreamer's development packages)";

} // namespace kx::station::video
