// How one position plays: live, or recorded video from a start time at a
// rate, or paused on a picture; and what a play mode or a seek makes of it.
// No I/O: the position's player opens and closes streams as this says.
#pragma once

#include <cstdint>
#include <string_view>

namespace kx::station::video {

// The stream a position asks its camera for.
struct StreamRequest {
    bool live = true;
    int64_t start = 0; // unix seconds; recorded only
    double rate = 1;   // recorded only; negative plays backward
    bool operator==(const StreamRequest&) const = default;
};

// What the player does after a change.
enum class PlayAction {
    None,     // nothing changes (an unknown mode)
    Open,     // (re)open the stream of request() and play on
    FetchOne, // open the stream of request(), show one picture, close
    Close,    // close the stream, keep showing the last picture
};

// Play modes: "Stop" pauses; "Step" pauses and shows the next picture
// (kStepSeconds later); "Forward" and "Backward" play recorded video at 1x and
// -1x, "FastForward" and "FastBackward" at kFastRate and -kFastRate, from
// what the position shows now; "Live" returns to live. A seek plays recorded
// video from its time ("Forward"/"Backward": that many seconds after/before
// what the position shows now; "Absolute": the time given): at the rate of
// the recorded mode in force, 1x after live, and paused stays paused.
// Recorded video never runs past now: a start at or after now, or recorded
// video played forward that catches up with the present, plays live.
class PlayState {
public:
    static constexpr double kFastRate = 4;
    static constexpr double kStepSeconds = 0.1; // one picture of a 10 fps camera

    // Times are unix seconds; now is the wall clock at the call.
    PlayAction playMode(std::string_view mode, double now);
    PlayAction seek(std::string_view mode, int64_t seconds, double now);
    // A picture arrived, elapsed seconds of stream after the first one.
    void pictureShown(double elapsed, double now);
    // Without pictures to go by: what plays has run at its rate until now
    // (and is live once it caught up with now).
    void advanceTo(double now);

    bool live() const { return live_ && !paused_; }
    double rate() const { return rate_; }
    // Unix seconds at which the recorded start (or the paused picture) was shown.
    double since() const { return since_; }
    // The time of the picture a position shows at now, as the clock has it:
    // now when live, frozen when paused, else the start advanced at the rate
    // (never past now).
    double timeAt(double now) const;

    StreamRequest request() const;
    bool paused() const { return paused_; }
    // The time of the picture shown last (or about to be: the start of the
    // stream opened, before its first picture arrives).
    double shownTime() const { return shown_; }

private:
    PlayAction resume(double start, double rate, double now);
    double current(double now) const;

    bool live_ = true;
    bool paused_ = false;
    double rate_ = 1;
    double start_ = 0;
    double shown_ = 0;
    double since_ = 0;        // unix seconds at which start_ was shown
    bool shownValid_ = false; // false until a picture or a recorded start is known
};

} // namespace kx::station::video
