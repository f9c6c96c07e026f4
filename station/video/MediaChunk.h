// What a position's stream hands on: the camera's own H.264 as fragmented
// MP4 (an init segment, then one fragment a picture), or its JPEG pictures.
#pragma once

#include <memory>
#include <string>

namespace kx::station::video {

struct MediaChunk {
    enum class Kind {
        Init,     // ftyp+moov of a stream that (re)starts; codec says what it holds
        Fragment, // moof+mdat of one picture
        Jpeg,     // one picture
    };
    Kind kind = Kind::Fragment;
    // A picture a newcomer can start at (an H.264 key frame; every JPEG).
    bool keyFrame = false;
    std::shared_ptr<const std::string> bytes;
    std::string codec;  // Init: "avc1.PPCCLL"
    double elapsed = 0; // pictures: seconds of stream since its first picture
};

} // namespace kx::station::video
