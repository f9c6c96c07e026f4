// The station's video: a player for every visible position that has a
// source, following the station's state as it changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "station/StationStateObserver.h"
#include "station/video/CameraNetworks.h"
#include "station/video/PositionPlayer.h"

namespace kx::station {
class StationState;
}

namespace kx::station::video {

struct VideoOptions {
    CameraNetworks networks = *CameraNetworks::parse(CameraNetworks::kDefault);
    // Streams played at once over all pattern sets; positions past it are
    // refused, so pads naming ever more sets cannot exhaust the station.
    size_t maxStreams = 64;
};

// Owned by the station and registered as its state's observer; on the loop's
// thread. A position plays while the layout shows it (D1..Dn for an "RxC"
// layout, all sixteen for a type it cannot read) and it has a source; a new
// source, its removal, or a layout that hides it closes its stream.
class VideoWall final : public StationStateObserver {
public:
    // changed is called whenever the state word of a position's stream changes.
    VideoWall(boost::asio::io_context& io, VideoOptions options, std::function<void()> changed);
    ~VideoWall() override;
    VideoWall(const VideoWall&) = delete;
    VideoWall& operator=(const VideoWall&) = delete;

    // Takes over what the state holds already (a station that loaded it):
    // its layouts and sources, each visible position playing live.
    void follow(const StationState& state);

    void sourceChanged(std::string_view set, std::string_view position,
                       const NetworkVideoSourceRec* source) override;
    void layoutChanged(std::string_view set, std::string_view patternType) override;
    void playCommanded(std::string_view set, std::string_view position,
                       std::string_view mode) override;
    void seekCommanded(std::string_view set, std::string_view position,
                       const SeekState& seek) override;

    // Positions playing or trying to, by the state of their stream, and the
    // frames shown since the start (closed streams' included).
    struct Census {
        std::array<size_t, 4> byState{}; // indexed by StreamState
        uint64_t framesShown = 0;
    };
    Census census() const;

    // Null when the position plays nothing.
    const PositionPlayer* player(std::string_view set, std::string_view position) const;
    // Gives each position of a station report (see stationReport) its
    // "stream": null, or {"state": "connecting"|"playing"|"refused"|"failed",
    // "frames", "url" (no login), "live", "rate", "paused", "shownTime"}.
    void addToReport(nlohmann::json& report) const;

private:
    struct SetVideo {
        int visible = 4; // positions the layout shows
        std::map<std::string, NetworkVideoSourceRec, std::less<>> sources;
        std::map<std::string, std::unique_ptr<PositionPlayer>, std::less<>> players;
    };

    SetVideo& setVideo(std::string_view set);
    // Starts the position's player when it is visible and has a source.
    void startIfShown(std::string_view set, SetVideo& video, const std::string& position);
    size_t streamCount() const;

    boost::asio::io_context& io_;
    const VideoOptions options_;
    const std::function<void()> changed_;
    std::map<std::string, SetVideo, std::less<>> sets_;
    uint64_t framesOfClosed_ = 0; // so the census's frame count never goes back
};

} // namespace kx::station::video
