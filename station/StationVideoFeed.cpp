// The state's changes as the video wall takes them.
#include "station/StationVideoFeed.h"

namespace kx::station {

// Relays the state's changes to the video wall, keeping nothing itself. follow walks what the
// state already holds, set by set, passing over positions without a source; the callbacks then
// hand on each later change as it happens. Play modes and seeks held from before are not replayed
// by follow.
void StationVideoFeed::follow(const StationState& state) {
    // The layout first, so no position it hides opens a stream.
    for (const auto& [set, setState] : state.patternSets()) {
        wall_.layoutChanged(set, setState.layoutType);
        for (const auto& [position, positionState] : setState.positions)
            if (positionState.source)
                wall_.sourceChanged(set, position, &*positionState.source);
    }
}

void StationVideoFeed::sourceChanged(std::string_view set, std::string_view position,
                                     const NetworkVideoSourceRec* source) {
    wall_.sourceChanged(set, position, source);
}

void StationVideoFeed::layoutChanged(std::string_view set, std::string_view patternType) {
    wall_.layoutChanged(set, patternType);
}

void StationVideoFeed::playCommanded(std::string_view set, std::string_view position,
                                     std::string_view mode) {
    wall_.playCommanded(set, position, mode);
}

void StationVideoFeed::seekCommanded(std::string_view set, std::string_view position,
                                     const SeekState& seek) {
    // Only the mode and the time in seconds go on; the seek's three texts stop here.
    wall_.seekCommanded(set, position, seek.mode, seek.time.seconds);
}

} // namespace kx::station
