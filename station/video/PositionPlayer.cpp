// One position's stream through its life: open, pictures, failures and
// retries, pauses and seeks.
#include "station/video/PositionPlayer.h"

#include <algorithm>

#include <log4cplus/loggingmacros.h>

#include "net/NetLog.h"
#include "station/StationLog.h"
#include "station/video/StreamUrl.h"

namespace kx::station::video {

namespace {

constexpr std::chrono::milliseconds kFirstBackoff{500};
constexpr std::chrono::milliseconds kMaxBackoff{8000};
// A stream that shows no picture for this long is failed and retried, so a
// camera that accepts and then says nothing cannot hold a position.
constexpr std::chrono::milliseconds kPictureTimeout{10000};

double wallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::string_view streamStateWord(StreamState state) {
    switch (state) {
    case StreamState::Connecting:
        return "connecting";
    case StreamState::Playing:
        return "playing";
    case StreamState::Refused:
        return "refused";
    case StreamState::Failed:
        return "failed";
    }
    return "failed";
}

PositionPlayer::PositionPlayer(boost::asio::io_context& io, std::string label,
                               NetworkVideoSourceRec source, const std::string& refusal,
                               std::function<void()> changed)
    : io_(io), label_(std::move(label)), source_(std::move(source)),
      state_(refusal.empty() ? StreamState::Connecting : StreamState::Refused),
      changed_(std::move(changed)), backoff_(kFirstBackoff), retry_(io), watchdog_(io) {
    if (!refusal.empty()) {
        LOG4CPLUS_WARN(stationLogger(), label_ << ": " << refusal << "; not contacted");
        return;
    }
    open();
}

PositionPlayer::~PositionPlayer() = default;

std::string PositionPlayer::url() const { return streamUrl(source_, play_.request()); }

void PositionPlayer::playMode(std::string_view mode) {
    const PlayAction action = play_.playMode(mode, wallClock());
    if (action == PlayAction::None && mode != "Stop")
        LOG4CPLUS_WARN(stationLogger(),
                       label_ << ": no play mode '" << net::escapeForLog(mode, 60) << "'; ignored");
    act(action);
}

void PositionPlayer::seek(std::string_view mode, int64_t seconds) {
    const PlayAction action = play_.seek(mode, seconds, wallClock());
    if (action == PlayAction::None)
        LOG4CPLUS_WARN(stationLogger(),
                       label_ << ": no seek mode '" << net::escapeForLog(mode, 60) << "'; ignored");
    act(action);
}

void PositionPlayer::act(PlayAction action) {
    if (state_ == StreamState::Refused)
        return;
    switch (action) {
    case PlayAction::None:
        return;
    case PlayAction::Close:
        close();
        return;
    case PlayAction::Open:
    case PlayAction::FetchOne:
        backoff_ = kFirstBackoff;
        open();
        return;
    }
}

void PositionPlayer::open() {
    close();
    fetchingOne_ = play_.paused();
    setState(StreamState::Connecting);
    const std::string url = this->url();
    LOG4CPLUS_INFO(stationLogger(), label_ << ": opening " << url);
    stream_ = std::make_unique<StreamPipeline>(
        io_, StreamTarget{url, source_.userName, source_.password},
        StreamCallbacks{[this](std::shared_ptr<const std::string> jpeg, double elapsed) {
                            onPicture(std::move(jpeg), elapsed);
                        },
                        [this](const std::string& why) { onFailed(why); }});
    watchdog_.start(kPictureTimeout, [this] { onFailed("no picture in time"); });
}

void PositionPlayer::close() {
    retry_.cancel();
    watchdog_.cancel();
    stream_.reset();
}

void PositionPlayer::onPicture(std::shared_ptr<const std::string> jpeg, double elapsed) {
    picture_ = std::move(jpeg);
    ++frames_;
    play_.pictureShown(elapsed, wallClock());
    if (state_ != StreamState::Playing)
        LOG4CPLUS_INFO(stationLogger(), label_ << ": playing");
    setState(StreamState::Playing);
    backoff_ = kFirstBackoff;
    if (fetchingOne_) {
        close();
        return;
    }
    watchdog_.start(kPictureTimeout, [this] { onFailed("no picture in time"); });
}

void PositionPlayer::setState(StreamState state) {
    if (state == state_)
        return;
    state_ = state;
    changed_();
}

void PositionPlayer::onFailed(const std::string& why) {
    LOG4CPLUS_WARN(stationLogger(), label_ << ": stream failed (" << net::escapeForLog(why)
                                           << "); retry in " << backoff_.count() << " ms");
    close();
    setState(StreamState::Failed);
    retry_.start(backoff_, [this] { open(); });
    backoff_ = std::min(backoff_ * 2, kMaxBackoff);
}

} // namespace kx::station::video
