// What the station's state tells its video: every change of layouts,
// sources, play modes and seeks, passed on to the video wall, which knows
// nothing of the state itself.
#pragma once

#include "station/StationState.h"
#include "station/StationStateObserver.h"
#include "station/video/VideoWall.h"

namespace kx::station {

// On the loop's thread; the wall outlives it.
class StationVideoFeed final : public StationStateObserver {
public:
    explicit StationVideoFeed(video::VideoWall& wall) : wall_(wall) {}

    // Tells the wall what the state holds already (a station that loaded
    // it): its layouts and sources, each visible position playing live.
    void follow(const StationState& state);

    void sourceChanged(std::string_view set, std::string_view position,
                       const NetworkVideoSourceRec* source) override;
    void layoutChanged(std::string_view set, std::string_view patternType) override;
    void playCommanded(std::string_view set, std::string_view position,
                       std::string_view mode) override;
    void seekCommanded(std::string_view set, std::string_view position,
                       const SeekState& seek) override;

private:
    video::VideoWall& wall_;
};

} // namespace kx::station
