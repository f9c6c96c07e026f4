// Play modes and seeks of a position, and the streams they ask for.
#include "station/video/PlayState.h"

#include <gtest/gtest.h>

namespace kx::station::video {
namespace {

constexpr double kNow = 1'700'000'000.5;

TEST(PlayStateTest, PlaysLiveUntilToldOtherwise) {
    PlayState play;
    EXPECT_EQ(play.request(), StreamRequest{});
    play.pictureShown(3, kNow);
    EXPECT_EQ(play.shownTime(), kNow);
}

TEST(PlayStateTest, ModesFromLive) {
    struct Case {
        const char* mode;
        PlayAction action;
        StreamRequest request;
        bool paused;
    };
    const Case cases[] = {
        // Forward from the present has nothing recorded ahead: it plays live.
        {"Forward", PlayAction::Open, {}, false},
        {"Backward", PlayAction::Open, {false, 1'700'000'000, -1}, false},
        {"FastForward", PlayAction::Open, {}, false},
        {"FastBackward", PlayAction::Open, {false, 1'700'000'000, -PlayState::kFastRate}, false},
        {"Live", PlayAction::Open, {}, false},
        {"Stop", PlayAction::Close, {false, 1'700'000'000, 1}, true},
        {"Step", PlayAction::FetchOne, {false, 1'700'000'000, 1}, true},
        {"Rewind", PlayAction::None, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PlayState play;
        EXPECT_EQ(play.playMode(c.mode, kNow), c.action);
        EXPECT_EQ(play.request(), c.request);
        EXPECT_EQ(play.paused(), c.paused);
    }
}

TEST(PlayStateTest, SeeksAreRelativeToWhatIsShown) {
    PlayState play;
    EXPECT_EQ(play.seek("Backward", 300, kNow), PlayAction::Open);
    EXPECT_EQ(play.request(), (StreamRequest{false, 1'699'999'700, 1}));
    // Ten seconds of recorded video later the picture shows 10 s after the start.
    play.pictureShown(10, kNow + 10);
    EXPECT_EQ(play.seek("Forward", 60, kNow + 10), PlayAction::Open);
    EXPECT_EQ(play.request(), (StreamRequest{false, 1'699'999'770, 1}));
    // Backward play keeps its rate through a seek; an absolute seek ignores the picture.
    play.playMode("Backward", kNow + 10);
    EXPECT_EQ(play.seek("Absolute", 1'000, kNow + 10), PlayAction::Open);
    EXPECT_EQ(play.request(), (StreamRequest{false, 1'000, -1}));
    EXPECT_EQ(play.seek("Sideways", 5, kNow), PlayAction::None);
    EXPECT_EQ(play.request(), (StreamRequest{false, 1'000, -1}));
}

TEST(PlayStateTest, PausedStaysOnItsPicture) {
    PlayState play;
    play.pictureShown(0, kNow);
    EXPECT_EQ(play.playMode("Stop", kNow + 5), PlayAction::Close);
    EXPECT_EQ(play.playMode("Stop", kNow + 6), PlayAction::None);
    // A step shows the picture one frame on; a seek while paused shows one picture.
    EXPECT_EQ(play.playMode("Step", kNow + 7), PlayAction::FetchOne);
    EXPECT_EQ(play.request().start, 1'700'000'005);
    EXPECT_EQ(play.seek("Backward", 60, kNow + 8), PlayAction::FetchOne);
    EXPECT_TRUE(play.paused());
    EXPECT_EQ(play.playMode("Live", kNow + 9), PlayAction::Open);
    EXPECT_FALSE(play.paused());
    EXPECT_EQ(play.request(), StreamRequest{});
}

} // namespace
} // namespace kx::station::video
