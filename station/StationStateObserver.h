// What the station's state tells a part that follows it (the video wall):
// each change after it was applied.
#pragma once

#include <string_view>

#include "Sourcebank/NetworkVideoSourceRec.h"

namespace kx::station {

struct SeekState;

// Called on the loop's thread from inside the change; the observer must not
// change the state from there.
class StationStateObserver {
public:
    virtual ~StationStateObserver() = default;
    // A source was placed at a position (source set) or removed (null).
    virtual void sourceChanged(std::string_view set, std::string_view position,
                               const NetworkVideoSourceRec* source) = 0;
    virtual void layoutChanged(std::string_view set, std::string_view patternType) = 0;
    virtual void playCommanded(std::string_view set, std::string_view position,
                               std::string_view mode) = 0;
    virtual void seekCommanded(std::string_view set, std::string_view position,
                               const SeekState& seek) = 0;
};

} // namespace kx::station
