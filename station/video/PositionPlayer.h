// The video of one position: its source's stream opened, played, paused and
// seeked as the play state says; retried with backoff when it fails; the
// last picture kept for the wall page.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>

#include "Sourcebank/NetworkVideoSourceRec.h"
#include "net/LoopTimer.h"
#include "station/video/PlayState.h"
#include "station/video/StreamPipeline.h"

namespace kx::station::video {

// The state words of a position's stream, as the wall page and @state show them.
enum class StreamState { Connecting, Playing, Refused, Failed };
std::string_view streamStateWord(StreamState state);

// Belongs to the loop's thread; the io_context outlives it. Made for one
// source; a new source means a new player.
class PositionPlayer {
public:
    // refusal: empty when the source may be played; otherwise why not (its
    // address is outside the allowed camera networks, too many streams), and
    // the player stays "refused" and never opens a stream. label names the
    // position in log lines.
    // changed is called whenever state() changes; it must not destroy the
    // player.
    PositionPlayer(boost::asio::io_context& io, std::string label, NetworkVideoSourceRec source,
                   const std::string& refusal, std::function<void()> changed);
    ~PositionPlayer();
    PositionPlayer(const PositionPlayer&) = delete;
    PositionPlayer& operator=(const PositionPlayer&) = delete;

    // An unknown mode is logged and ignored.
    void playMode(std::string_view mode);
    void seek(std::string_view mode, int64_t seconds);

    StreamState state() const { return state_; }
    uint64_t frames() const { return frames_; }
    const PlayState& playState() const { return play_; }
    // The last picture shown as JPEG; null before the first.
    std::shared_ptr<const std::string> picture() const { return picture_; }
    // The stream asked for now, without a login.
    std::string url() const;

private:
    void act(PlayAction action);
    void open();
    void close();
    void onPicture(std::shared_ptr<const std::string> jpeg, double elapsed);
    void onFailed(const std::string& why);
    void setState(StreamState state);

    boost::asio::io_context& io_;
    const std::string label_;
    const NetworkVideoSourceRec source_;
    PlayState play_;
    StreamState state_;
    const std::function<void()> changed_;
    uint64_t frames_ = 0;
    std::shared_ptr<const std::string> picture_;
    bool fetchingOne_ = false; // close after the next picture
    std::chrono::milliseconds backoff_;
    std::unique_ptr<StreamPipeline> stream_;
    net::LoopTimer retry_;
    net::LoopTimer watchdog_;
};

} // namespace kx::station::video
