// The station's video: a player for every visible position that has a
// source, following the station's state as it is told of its changes, and
// the media of every player handed to whoever listens (the wall page).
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

#include "Sourcebank/NetworkVideoSourceRec.h"
#include "station/video/CameraNetworks.h"
#include "station/video/PipelineWorker.h"
#include "station/video/PositionPlayer.h"

namespace kx::station::video {

struct VideoOptions {
    CameraNetworks networks = *CameraNetworks::parse(CameraNetworks::kDefault);
    // Streams played at once over all pattern sets; positions past it are
    // refused until a slot frees, so pads naming ever more sets cannot
    // exhaust the station. Refused positions take no slot.
    size_t maxStreams = 64;
    // Pipelines whose cameras have not let go yet; past it no stream opens.
    size_t maxClosing = 64;
    // The layout of a set before it is told one.
    std::string initialLayoutType = "2x2";
};

// Every chunk of media a position's stream hands on.
using MediaListener =
    std::function<void(std::string_view set, std::string_view position, const MediaChunk& chunk)>;

// On the loop's thread. A position plays while the layout shows it (D1..Dn
// for an "RxC" layout, all sixteen for a type it cannot read) and it has a
// source; a new source, its removal, or a layout that hides it closes its
// stream.
class VideoWall {
public:
    // changed is called whenever the state word of a position's stream changes.
    VideoWall(boost::asio::io_context& io, VideoOptions options, std::function<void()> changed);
    ~VideoWall();
    VideoWall(const VideoWall&) = delete;
    VideoWall& operator=(const VideoWall&) = delete;

    // A source was placed at a position (source set) or removed (null).
    void sourceChanged(std::string_view set, std::string_view position,
                       const NetworkVideoSourceRec* source);
    void layoutChanged(std::string_view set, std::string_view patternType);
    void playCommanded(std::string_view set, std::string_view position, std::string_view mode);
    void seekCommanded(std::string_view set, std::string_view position, std::string_view mode,
                       int64_t seconds);

    // One listener; empty: none. It must not change the wall.
    void setMediaListener(MediaListener listener) { listener_ = std::move(listener); }

    // Positions playing or trying to, by the state of their stream, and the
    // frames shown since the start (closed streams' included).
    struct Census {
        std::array<size_t, kStreamStates> byState{}; // indexed by StreamState
        uint64_t framesShown = 0;
    };
    Census census() const;

    // Null when the position plays nothing.
    const PositionPlayer* player(std::string_view set, std::string_view position) const;
    // Gives each position of a station report (see stationReport) its
    // "stream": null, or {"state": a state word, "reason" (refused or failed:
    // why), "frames", "url" (no login), "live", "rate", "paused",
    // "shownTime", "elements" (the parts the stream passes through)}.
    void addToReport(nlohmann::json& report) const;

private:
    struct Shown {
        std::unique_ptr<PositionPlayer> player;
        bool waitsForSlot = false; // refused for the cap only
    };
    struct SetVideo {
        int visible = 4; // positions the layout shows
        std::map<std::string, NetworkVideoSourceRec, std::less<>> sources;
        std::map<std::string, Shown, std::less<>> players;
    };

    SetVideo& setVideo(std::string_view set);
    // Starts the position's player when it is visible and has a source.
    void startIfShown(std::string_view set, SetVideo& video, const std::string& position);
    // Positions refused for the cap get the slots free now, oldest set first.
    void admitWaiting();
    void forget(const Shown& shown);
    size_t streamCount() const;

    boost::asio::io_context& io_;
    const VideoOptions options_;
    const std::function<void()> changed_;
    MediaListener listener_;
    PipelineWorker worker_; // before the players: outlives their pipelines
    std::map<std::string, SetVideo, std::less<>> sets_;
    uint64_t framesOfClosed_ = 0; // so the census's frame count never goes back
};

} // namespace kx::station::video
