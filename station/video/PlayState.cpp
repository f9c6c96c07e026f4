// Play modes and seeks of one position.
#include "station/video/PlayState.h"

#include <algorithm>
#include <cmath>

namespace kx::station::video {

namespace {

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

PlayAction PlayState::resume(double start, double rate) {
    live_ = false;
    rate_ = rate;
    // Cameras take whole seconds.
    start_ = std::floor(std::max(start, 0.0));
    shown_ = start_;
    shownValid_ = true;
    return paused_ ? PlayAction::FetchOne : PlayAction::Open;
}

PlayAction PlayState::playMode(std::string_view mode, double now) {
    // What is on the screen now: live video shows the present.
    const double current = live_ && !paused_ ? now : (shownValid_ ? shown_ : now);
    if (mode == "Live") {
        live_ = true;
        paused_ = false;
        rate_ = 1;
        return PlayAction::Open;
    }
    if (mode == "Stop") {
        if (paused_)
            return PlayAction::None;
        paused_ = true;
        live_ = false;
        start_ = shown_ = current;
        shownValid_ = true;
        return PlayAction::Close;
    }
    if (mode == "Step") {
        paused_ = true;
        return resume(current + kStepSeconds, rate_ < 0 ? -1 : 1);
    }
    for (const ModeRate& recorded : kRecordedModes)
        if (mode == recorded.mode) {
            paused_ = false;
            return resume(current, recorded.rate);
        }
    return PlayAction::None;
}

PlayAction PlayState::seek(std::string_view mode, int64_t seconds, double now) {
    const double current = live_ && !paused_ ? now : (shownValid_ ? shown_ : now);
    double start = 0;
    if (mode == "Absolute")
        start = static_cast<double>(seconds);
    else if (mode == "Forward")
        start = current + static_cast<double>(seconds);
    else if (mode == "Backward")
        start = current - static_cast<double>(seconds);
    else
        return PlayAction::None;
    return resume(start, live_ ? 1 : rate_);
}

void PlayState::pictureShown(double elapsed, double now) {
    shown_ = live_ ? now : start_ + rate_ * elapsed;
    shownValid_ = true;
}

StreamRequest PlayState::request() const {
    if (live_)
        return {};
    return {false, static_cast<int64_t>(start_), rate_};
}

} // namespace kx::station::video
