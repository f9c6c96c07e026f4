// Play modes and seeks of one position.
#include "station/video/PlayState.h"

#include <algorithm>
#include <cmath>

namespace kx::station::video {

namespace {

// Keeps the arithmetic of what a position shows: live, recorded from start_ at rate_, or paused.
// Modes and seeks work out a new start from current() and mostly go through resume(), which picks
// live or recorded and tells the player what to do. Between such changes pictureShown() moves
// shown_ by stream time and advanceTo() by the wall clock, which also turns recorded video live
// once it catches up. request() then describes the stream to open.
struct ModeRate {
    std::string_view mode;
    double rate;
};

constexpr ModeRate kRecordedModes[] = {
    {"Forward", 1},
    {"Backward", -1},
    {"FastForward", PlayState::kFastRate},
    {"FastBackward", -PlayState::kFastRate},
};

} // namespace

PlayAction PlayState::resume(double start, double rate, double now) {
    if (start >= now && rate > 0 && !paused_) {
        // Nothing is recorded there yet: the present is what plays.
        live_ = true;
        rate_ = 1;
        return PlayAction::Open;
    }
    live_ = false;
    rate_ = rate;
    // Cameras take whole seconds.
    start_ = std::floor(std::clamp(start, 0.0, now));
    shown_ = start_;
    since_ = now;
    shownValid_ = true;
    return paused_ ? PlayAction::FetchOne : PlayAction::Open;
}

// What is on the screen now: live video shows the present.
double PlayState::current(double now) const {
    // Until a picture or a start is known, shown_ is a meaningless 0, so the present stands in for
    // it.
    return live_ && !paused_ ? now : (shownValid_ ? shown_ : now);
}

double PlayState::timeAt(double now) const {
    if (live())
        return now;
    if (paused_)
        return shown_;
    // With start_ 1000 shown at since_ 2000 and rate 4, now 2010 gives 1000 + 4 * 10 = 1040.
    return std::clamp(start_ + rate_ * (now - since_), 0.0, now);
}

void PlayState::advanceTo(double now) {
    if (live_ || paused_)
        return;
    shown_ = timeAt(now);
    if (rate_ > 0 && shown_ >= now) {
        live_ = true;
        rate_ = 1;
    }
}

PlayAction PlayState::playMode(std::string_view mode, double now) {
    const double shown = current(now);
    if (mode == "Live") {
        live_ = true;
        paused_ = false;
        rate_ = 1;
        return PlayAction::Open;
    }
    if (mode == "Stop") {
        if (paused_)
            return PlayAction::None;
        // shown was taken before these flags change, so stopping live video freezes it at now
        // instead of at an older shown_.
        paused_ = true;
        live_ = false;
        start_ = shown_ = shown;
        since_ = now;
        shownValid_ = true;
        return PlayAction::Close;
    }
    if (mode == "Step") {
        // Set before resume(), which then answers FetchOne and never switches to live.
        paused_ = true;
        return resume(shown + kStepSeconds, rate_ < 0 ? -1 : 1, now);
    }
    for (const ModeRate& recorded : kRecordedModes)
        if (mode == recorded.mode) {
            paused_ = false;
            return resume(shown, recorded.rate, now);
        }
    return PlayAction::None;
}

PlayAction PlayState::seek(std::string_view mode, int64_t seconds, double now) {
    const double shown = current(now);
    double start = 0;
    if (mode == "Absolute")
        start = static_cast<double>(seconds);
    else if (mode == "Forward")
        start = shown + static_cast<double>(seconds);
    else if (mode == "Backward")
        start = shown - static_cast<double>(seconds);
    else
        return PlayAction::None;
    // A paused position keeps the rate it had, so a seek made while paused carries that rate into
    // its request.
    return resume(start, live_ ? 1 : rate_, now);
}

void PlayState::pictureShown(double elapsed, double now) {
    // Stream time is scaled by the rate: start 1000 at rate -4 with 2 seconds elapsed shows 992.
    shown_ = live_ ? now : start_ + rate_ * elapsed;
    shownValid_ = true;
}

StreamRequest PlayState::request() const {
    if (live_)
        return {};
    return {false, static_cast<int64_t>(start_), rate_};
}

} // namespace kx::station::video
