// What a pad page's player needs to know of one media message of the
// station's feed (the wall's format, see station/WallMedia.h): whose it is,
// and whether a player can start at it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kx::host {

struct MediaMessage {
    enum class Kind { Init, Fragment, Jpeg };
    Kind kind = Kind::Fragment;
    std::string set;      // the pattern set's name, as pages have it
    std::string position; // "D<n>"
    // An init segment, a JPEG picture, or a fragment whose first picture is
    // a key frame (its MP4 sample flags say it depends on no other).
    bool startsPicture = false;
};

// Nullopt for bytes that are not such a message.
std::optional<MediaMessage> readMediaMessage(std::string_view bytes);

} // namespace kx::host
