// The video of one position: its source's stream opened, played, paused and
// seeked as the play state says; retried with backoff when it fails; what a
// newcomer needs to start at once kept (the init segment and the pictures
// since the last key frame, or the last JPEG picture).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "Sourcebank/NetworkVideoSourceRec.h"
#include "net/LoopTimer.h"
#include "station/video/MediaChunk.h"
#include "station/video/PlayState.h"
#include "station/video/RtspStream.h"

namespace kx::station::video {

// The state words of a position's stream, as the wall page and @state show
// them. Lost: connected, but no picture for a while; Stopped: paused on its
// last picture, no stream open.
enum class StreamState { Connecting, Playing, Lost, Failed, Refused, Stopped };
constexpr size_t kStreamStates = 6;
std::string_view streamStateWord(StreamState state);

// Belongs to the loop's thread; the io_context and the worker outlive it.
// Made for one source; a new source means a new player.
class PositionPlayer {
public:
    // refusal: empty when the source may be played; otherwise why not (its
    // address is outside the allowed camera networks, too many streams), and
    // the player stays "refused" and opens no stream until admitted. label
    // names the position in log lines. changed is called whenever state()
    // changes, media with every chunk the stream hands on; neither may
    // destroy the player.
    PositionPlayer(boost::asio::io_context& io, PipelineWorker& worker, std::string label,
                   NetworkVideoSourceRec source, const std::string& refusal,
                   std::function<void()> changed, std::function<void(const MediaChunk&)> media);
    ~PositionPlayer();
    PositionPlayer(const PositionPlayer&) = delete;
    PositionPlayer& operator=(const PositionPlayer&) = delete;

    // A refused player opens its stream after all.
    void admit();

    // An unknown mode is logged and ignored.
    void playMode(std::string_view mode);
    void seek(std::string_view mode, int64_t seconds);

    StreamState state() const { return state_; }
    // Why the stream is refused or failed last; empty otherwise.
    const std::string& reason() const { return reason_; }
    uint64_t frames() const { return frames_; }
    const PlayState& playState() const { return play_; }
    // The stream asked for now, without a login.
    std::string url() const;
    // The parts the open stream passes through (RtspStream::elements); empty
    // before it plays.
    std::vector<std::string> elements() const;
    // Hands a newcomer what it needs to show the stream at once, in order.
    void replay(const std::function<void(const MediaChunk&)>& send) const;

private:
    void act(PlayAction action);
    void open();
    void close();
    void onMedia(const MediaChunk& chunk);
    void keepForNewcomers(const MediaChunk& chunk);
    void onFailed(const std::string& why);
    // The watchdog of a playing stream ran out: lost, unless a picture came
    // since it was set; then it is set again for the rest of the silence.
    void checkSilence();
    void onSilent();
    void setState(StreamState state);

    boost::asio::io_context& io_;
    PipelineWorker& worker_;
    const std::string label_;
    const NetworkVideoSourceRec source_;
    PlayState play_;
    StreamState state_;
    std::string reason_;
    const std::function<void()> changed_;
    const std::function<void(const MediaChunk&)> media_;
    uint64_t frames_ = 0;
    std::chrono::steady_clock::time_point lastPicture_;
    // The newcomer's start: the init segment and the pictures since the last
    // key frame (the last picture, for JPEG); none while a group of pictures
    // too long to keep runs.
    std::optional<MediaChunk> init_;
    std::vector<MediaChunk> pictures_;
    size_t pictureBytes_ = 0;
    bool tooLong_ = false;
    bool fetchingOne_ = false; // close after the next picture
    std::chrono::milliseconds backoff_;
    std::unique_ptr<RtspStream> stream_;
    net::LoopTimer retry_;
    net::LoopTimer watchdog_;
};

} // namespace kx::station::video
