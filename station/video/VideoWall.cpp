// Which positions play, the stream cap, and the video part of the station's
// report.
#include "station/video/VideoWall.h"

#include <charconv>

#include "net/NetLog.h"
#include "station/video/PositionNumber.h"

namespace kx::station::video {

namespace {

// Keeps, for each pattern set, the sources placed at its positions and the players of those its
// layout shows, and makes or destroys players as either changes. A change first closes the players
// it ends, then offers free slots to positions refused for the cap, and only then starts new
// players. A refused position has a player too, so the report can give its reason. Commands, the
// census and the report look in the same maps, and media passes through the wall to one listener.
constexpr int kAllPositions = 16;

// Rows times columns of an "RxC" layout type; all positions for other types.
int visiblePositions(std::string_view patternType) {
    const size_t x = patternType.find('x');
    int rows = 0;
    int columns = 0;
    if (x == std::string_view::npos)
        return kAllPositions;
    // Both numbers must fill their side of the x exactly: "2x3" gives 6, while "2x3b", "x4" and
    // "5x4" (20 is over the limit) give 16.
    const auto first = std::from_chars(patternType.data(), patternType.data() + x, rows);
    const auto second = std::from_chars(patternType.data() + x + 1,
                                        patternType.data() + patternType.size(), columns);
    if (first.ec != std::errc() || first.ptr != patternType.data() + x ||
        second.ec != std::errc() || second.ptr != patternType.data() + patternType.size() ||
        rows < 1 || columns < 1 || rows * columns > kAllPositions)
        return kAllPositions;
    return rows * columns;
}

} // namespace

// worker_ reads options_, not the parameter, which has been moved from by then; this needs
// options_ declared before worker_.
VideoWall::VideoWall(boost::asio::io_context& io, VideoOptions options,
                     std::function<void()> changed)
    : io_(io), options_(std::move(options)), changed_(std::move(changed)),
      worker_(options_.maxClosing) {}

VideoWall::~VideoWall() = default;

// Makes an unknown set with the initial layout. The reference stays valid while other sets are
// added, as a std::map does not move its entries.
VideoWall::SetVideo& VideoWall::setVideo(std::string_view set) {
    auto found = sets_.find(set);
    if (found == sets_.end()) {
        found = sets_.emplace(std::string(set), SetVideo{}).first;
        found->second.visible = visiblePositions(options_.initialLayoutType);
    }
    return found->second;
}

// Counted afresh on each call, so there is no counter to keep in step with the players; every
// state but Refused takes a slot.
size_t VideoWall::streamCount() const {
    size_t count = 0;
    for (const auto& [name, video] : sets_)
        for (const auto& [position, shown] : video.players)
            count += shown.player->state() != StreamState::Refused ? 1 : 0;
    return count;
}

// Leaves a position that has a player alone, so it can be called for every source without
// restarting a stream.
void VideoWall::startIfShown(std::string_view set, SetVideo& video, const std::string& position) {
    const auto source = video.sources.find(position);
    if (source == video.sources.end() || positionNumber(position) > video.visible ||
        video.players.contains(position))
        return;
    std::string refusal;
    bool waitsForSlot = false;
    // Tested before the cap, so an address outside the networks is never marked as waiting and no
    // freed slot admits it.
    if (!options_.networks.allows(source->second.address)) {
        refusal = "camera address '" + net::escapeForLog(source->second.address, 60) +
                  "' is outside the allowed camera networks (" + options_.networks.text() + ")";
    } else if (streamCount() >= options_.maxStreams) {
        refusal = "already " + std::to_string(options_.maxStreams) + " streams";
        waitsForSlot = true;
    }
    const std::string label = "video " + net::escapeForLog(set, 60) + "/" + position;
    // Holds its own copy of the set's name, as the view may not outlive this call, and reads
    // listener_ at each chunk, so a listener set later also gets the media of running players.
    auto media = [this, set = std::string(set), position](const MediaChunk& chunk) {
        if (listener_)
            listener_(set, position, chunk);
    };
    video.players.emplace(
        position, Shown{std::make_unique<PositionPlayer>(io_, worker_, label, source->second,
                                                         refusal, changed_, std::move(media)),
                        waitsForSlot});
}

// Goes through sets and positions in the maps' key order, which compares text: D10 comes before
// D2.
void VideoWall::admitWaiting() {
    for (auto& [set, video] : sets_)
        for (auto& [position, shown] : video.players) {
            if (!shown.waitsForSlot)
                continue;
            // Counted again for each candidate, since the one admitted before it may have taken
            // the last slot.
            if (streamCount() >= options_.maxStreams)
                return;
            shown.waitsForSlot = false;
            shown.player->admit();
        }
}

// Call it just before a player is erased, and once only: its frames then move into the total that
// census() starts from.
void VideoWall::forget(const Shown& shown) { framesOfClosed_ += shown.player->frames(); }

void VideoWall::sourceChanged(std::string_view set, std::string_view position,
                              const NetworkVideoSourceRec* source) {
    SetVideo& video = setVideo(set);
    const std::string name(position);
    // The old player goes even when the new source equals the old one, so placing a source again
    // restarts its stream.
    if (const auto shown = video.players.find(name); shown != video.players.end()) {
        forget(shown->second);
        video.players.erase(shown);
    }
    if (source == nullptr)
        video.sources.erase(name);
    else
        video.sources.insert_or_assign(name, *source);
    // Comes before the start below, so at a full cap the slot just freed goes to a waiting
    // position and this one may be refused.
    admitWaiting();
    startIfShown(set, video, name);
}

void VideoWall::layoutChanged(std::string_view set, std::string_view patternType) {
    SetVideo& video = setVideo(set);
    video.visible = visiblePositions(patternType);
    // std::erase_if asks once for each entry, so the frames of a closed player are added once.
    // Going from "3x3" to "2x2" closes positions 5 to 9.
    std::erase_if(video.players, [this, &video](const auto& entry) {
        const bool hidden = positionNumber(entry.first) > video.visible;
        if (hidden)
            forget(entry.second);
        return hidden;
    });
    // Every show tries the positions that wait for a slot again.
    admitWaiting();
    for (const auto& [position, source] : video.sources)
        startIfShown(set, video, position);
}

// A command for a position without a player is dropped, not kept for a later one.
void VideoWall::playCommanded(std::string_view set, std::string_view position,
                              std::string_view mode) {
    SetVideo& video = setVideo(set);
    const auto found = video.players.find(position);
    if (found != video.players.end())
        found->second.player->playMode(mode);
}

void VideoWall::seekCommanded(std::string_view set, std::string_view position,
                              std::string_view mode, int64_t seconds) {
    SetVideo& video = setVideo(set);
    const auto found = video.players.find(position);
    if (found != video.players.end())
        found->second.player->seek(mode, seconds);
}

VideoWall::Census VideoWall::census() const {
    Census census;
    census.framesShown = framesOfClosed_;
    for (const auto& [name, video] : sets_)
        for (const auto& [position, shown] : video.players) {
            ++census.byState[static_cast<size_t>(shown.player->state())];
            census.framesShown += shown.player->frames();
        }
    return census;
}

// The wall owns the player: the pointer dangles once a source or layout change closes it, so look
// it up again rather than keep it.
const PositionPlayer* VideoWall::player(std::string_view set, std::string_view position) const {
    const auto video = sets_.find(set);
    if (video == sets_.end())
        return nullptr;
    const auto found = video->second.players.find(position);
    return found == video->second.players.end() ? nullptr : found->second.player.get();
}

// Writes into the caller's report in place. A null "stream" means no player; a refused position
// gets the full object.
void VideoWall::addToReport(nlohmann::json& report) const {
    for (auto& [set, setJson] : report["patternSets"].items())
        for (auto& [position, positionJson] : setJson["positions"].items()) {
            const PositionPlayer* shown = player(set, position);
            if (shown == nullptr) {
                positionJson["stream"] = nullptr;
                continue;
            }
            const StreamRequest request = shown->playState().request();
            positionJson["stream"] = {
                {"state", streamStateWord(shown->state())},
                {"frames", shown->frames()},
                {"url", shown->url()},
                {"live", request.live},
                {"rate", request.rate},
                {"paused", shown->playState().paused()},
                {"shownTime", shown->playState().shownTime()},
                {"elements", shown->elements()},
            };
            // The key is left out, not written empty, when there is no reason.
            if (!shown->reason().empty())
                positionJson["stream"]["reason"] = shown->reason();
        }
}

} // namespace kx::station::video
