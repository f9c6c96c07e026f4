// The picture size an H.264 sequence parameter set declares: the init
// segment of a stream names it, and the RTP stream carries no caps to say it.
#pragma once

#include <optional>
#include <string_view>

namespace kx::station::video {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// sps: one NAL unit of type 7, its header byte included, as sent (emulation
// prevention bytes in). Null when it is cut short or not one the parser can
// read.
std::optional<PictureSize> h264PictureSize(std::string_view sps);

} // namespace kx::station::video
