// One position's stream through its life: open, pictures, silences, failures
// and retries, pauses and seeks.
#include "station/video/PositionPlayer.h"

#include <algorithm>

#include <log4cplus/loggingmacros.h>

#include "net/NetLog.h"
#include "station/video/StreamUrl.h"
#include "station/video/VideoLog.h"

namespace kx::station::video {

namespace {

// Drives one position's stream from opening to pictures, silence, failure and retry. open() always
// begins with close(), so one stream at most is held, with the watchdog guarding first the
// handshake and then the gaps between pictures. Chunks arrive in onMedia(), which keeps them for
// newcomers, passes them on and updates the play state; failures arrive in onFailed(), which
// closes and sets the retry timer. Play modes and seeks change play_ first, and act() turns its
// answer into an open or a close.
constexpr std::chrono::milliseconds kFirstBackoff{500};
constexpr std::chrono::milliseconds kMaxBackoff{8000};
// The whole handshake, from opening to the first picture: a camera that
// accepts and then drips, stalls or talks without end cannot hold a position.
constexpr std::chrono::milliseconds kFirstPictureTimeout{6000};
// Without a picture for this long a playing stream is lost; for this much
// longer again, it is failed and retried.
constexpr std::chrono::milliseconds kLostAfter{2000};
constexpr std::chrono::milliseconds kFailedAfterLost{8000};
// A group of pictures longer than this is not kept for newcomers (they wait
// for the next key frame instead).
constexpr size_t kMaxStartBytes = size_t{16} * 1024 * 1024;

// Recorded times are unix seconds, so play_ needs the system clock; silence is measured with the
// steady clock, which clock adjustments do not disturb.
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
    case StreamState::Lost:
        return "lost";
    case StreamState::Failed:
        return "failed";
    case StreamState::Refused:
        return "refused";
    case StreamState::Stopped:
        return "stopped";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new state is not handled.
    return "failed";
}

PositionPlayer::PositionPlayer(boost::asio::io_context& io, PipelineWorker& worker,
                               std::string label, NetworkVideoSourceRec source,
                               const std::string& refusal, std::function<void()> changed,
                               std::function<void(const MediaChunk&)> media)
    : io_(io), worker_(worker), label_(std::move(label)), source_(std::move(source)),
      state_(refusal.empty() ? StreamState::Connecting : StreamState::Refused), reason_(refusal),
      changed_(std::move(changed)), media_(std::move(media)), backoff_(kFirstBackoff), retry_(io),
      watchdog_(io) {
    if (!refusal.empty()) {
        LOG4CPLUS_WARN(videoLogger(), label_ << ": " << refusal << "; not contacted");
        return;
    }
    // state_ is already Connecting here, so the setState() in open() finds no change and does not
    // call changed_ from the constructor.
    open();
}

PositionPlayer::~PositionPlayer() = default;

void PositionPlayer::admit() {
    if (state_ != StreamState::Refused)
        return;
    reason_.clear();
    open();
}

std::string PositionPlayer::url() const { return streamUrl(source_, play_.request()); }

std::vector<std::string> PositionPlayer::elements() const {
    return stream_ ? stream_->elements() : std::vector<std::string>{};
}

// The init segment goes first because the fragments cannot be decoded without it. With JPEG there
// is none, and the list alone is sent.
void PositionPlayer::replay(const std::function<void(const MediaChunk&)>& send) const {
    if (init_)
        send(*init_);
    for (const MediaChunk& chunk : pictures_)
        send(chunk);
}

void PositionPlayer::playMode(std::string_view mode) {
    const PlayAction action = play_.playMode(mode, wallClock());
    // For "Stop", None means the position is already paused, which is no unknown mode and not
    // worth a warning.
    if (action == PlayAction::None && mode != "Stop")
        LOG4CPLUS_WARN(videoLogger(),
                       label_ << ": no play mode '" << net::escapeForLog(mode, 60) << "'; ignored");
    act(action);
}

void PositionPlayer::seek(std::string_view mode, int64_t seconds) {
    const PlayAction action = play_.seek(mode, seconds, wallClock());
    if (action == PlayAction::None)
        LOG4CPLUS_WARN(videoLogger(),
                       label_ << ": no seek mode '" << net::escapeForLog(mode, 60) << "'; ignored");
    act(action);
}

void PositionPlayer::act(PlayAction action) {
    // play_ has already taken the change, so a mode or seek given while refused takes effect when
    // admit() opens the stream.
    if (state_ == StreamState::Refused)
        return;
    switch (action) {
    case PlayAction::None:
        return;
    case PlayAction::Close:
        close();
        setState(StreamState::Stopped);
        return;
    case PlayAction::Open:
    case PlayAction::FetchOne:
        // A user's command starts afresh: it does not inherit the long waits of earlier failures.
        backoff_ = kFirstBackoff;
        open();
        return;
    }
}

void PositionPlayer::open() {
    // Also drops a pending retry, which would otherwise reopen the stream a second time later.
    close();
    // Open and FetchOne share this path; the paused flag alone decides whether the stream closes
    // after one picture. Retries come through here too, so a failed single fetch is tried again as
    // a single fetch.
    fetchingOne_ = play_.paused();
    reason_.clear();
    setState(StreamState::Connecting);
    const std::string url = this->url();
    LOG4CPLUS_INFO(videoLogger(), label_ << ": opening " << url);
    stream_ = std::make_unique<RtspStream>(
        io_, worker_, StreamTarget{url, source_.userName, source_.password},
        StreamCallbacks{[this](const MediaChunk& chunk) { onMedia(chunk); },
                        [this](const std::string& why) { onFailed(why); }});
    // An init segment does not stop this timer, since onMedia() returns early for it; only a
    // picture does.
    watchdog_.start(kFirstPictureTimeout, [this] { onFailed("no picture in time"); });
}

void PositionPlayer::close() {
    retry_.cancel();
    watchdog_.cancel();
    stream_.reset();
}

void PositionPlayer::onMedia(const MediaChunk& chunk) {
    // Kept before it is handed on, so a replay() made from within media_ already includes this
    // chunk.
    keepForNewcomers(chunk);
    media_(chunk);
    if (chunk.kind == MediaChunk::Kind::Init)
        return;
    ++frames_;
    const double now = wallClock();
    play_.pictureShown(chunk.elapsed, now);
    // Recorded video never runs past now: caught up, the position plays live.
    if (!play_.request().live) {
        // Judged by the clock, not by the picture's time. Started at 1000 when now was 1010, at
        // rate 4, the gap of 10 seconds closes by 3 a second, so it turns live after about 3.3
        // seconds.
        play_.advanceTo(now);
        if (play_.request().live) {
            LOG4CPLUS_INFO(videoLogger(), label_ << ": caught up with now; live");
            backoff_ = kFirstBackoff;
            // The open stream is still the recorded one; live is a different request and needs a
            // new stream.
            open();
            return;
        }
    }
    if (state_ != StreamState::Playing)
        LOG4CPLUS_INFO(videoLogger(), label_ << ": playing");
    backoff_ = kFirstBackoff;
    // The wanted picture has been passed on and kept, so the stream can go while newcomers still
    // get it from replay().
    if (fetchingOne_) {
        close();
        setState(StreamState::Stopped);
        return;
    }
    lastPicture_ = std::chrono::steady_clock::now();
    // Setting the timer afresh for every picture would cost a timer
    // rearmament and a cancelled wait through the loop each.
    const bool watched = state_ == StreamState::Playing && watchdog_.isPending();
    // watched had to be read before this: in Connecting or Lost the pending timer ends in failure,
    // and must be replaced by the silence check.
    setState(StreamState::Playing);
    if (!watched)
        watchdog_.start(kLostAfter, [this] { checkSilence(); });
}

void PositionPlayer::checkSilence() {
    using namespace std::chrono;
    const auto silent = steady_clock::now() - lastPicture_;
    if (silent < kLostAfter) {
        // Rounded up so that the timer does not fire just short of the limit: after 1499.6 ms of
        // silence, 500.4 ms remain and 501 are waited.
        watchdog_.start(ceil<milliseconds>(kLostAfter - silent), [this] { checkSilence(); });
        return;
    }
    onSilent();
}

void PositionPlayer::keepForNewcomers(const MediaChunk& chunk) {
    if (chunk.kind == MediaChunk::Kind::Init) {
        init_ = chunk;
        pictures_.clear();
        pictureBytes_ = 0;
        return;
    }
    // JPEG pictures have no init segment; one left from an earlier H.264 stream would mislead a
    // newcomer.
    if (chunk.kind == MediaChunk::Kind::Jpeg)
        init_.reset();
    // A key frame needs nothing before it, so the old group goes. As every JPEG is a key frame,
    // only the latest one is kept.
    if (chunk.keyFrame) {
        pictures_.clear();
        pictureBytes_ = 0;
        tooLong_ = false;
    }
    if (tooLong_)
        return;
    // The limit is 16777216 bytes: with 16000000 held, a picture of 800000 would exceed it, and
    // the whole group is dropped.
    if (pictureBytes_ + chunk.bytes->size() > kMaxStartBytes) {
        // Half a group is no start: newcomers wait for the next key frame.
        pictures_.clear();
        pictureBytes_ = 0;
        tooLong_ = true;
        return;
    }
    pictureBytes_ += chunk.bytes->size();
    pictures_.push_back(chunk);
}

void PositionPlayer::onSilent() {
    LOG4CPLUS_WARN(videoLogger(), label_ << ": no picture for " << kLostAfter.count() << " ms");
    // The stream stays open while Lost, so a picture that still comes brings the position back to
    // Playing without a reconnect.
    setState(StreamState::Lost);
    watchdog_.start(kFailedAfterLost, [this] { onFailed("no picture for a while"); });
}

void PositionPlayer::setState(StreamState state) {
    // Callers set the state for every picture; this keeps changed_ to real changes.
    if (state == state_)
        return;
    state_ = state;
    changed_();
}

void PositionPlayer::onFailed(const std::string& why) {
    LOG4CPLUS_WARN(videoLogger(), label_ << ": stream failed (" << net::escapeForLog(why)
                                         << "); retry in " << backoff_.count() << " ms");
    // Must come before the retry is set, because close() cancels retry_.
    close();
    // Set before the state, so that whoever changed_ calls finds the reason in place.
    reason_ = why;
    setState(StreamState::Failed);
    retry_.start(backoff_, [this] { open(); });
    // Waits run 500, 1000, 2000, 4000, then 8000 ms for each further failure, until a picture or a
    // command resets them.
    backoff_ = std::min(backoff_ * 2, kMaxBackoff);
}

} // namespace kx::station::video
