// Playback requests as the simulator reads them, and the clock it draws.
#include "cameras/CameraClock.h"

#include <gtest/gtest.h>

namespace kx::cameras {
namespace {

// Checks two steps of playback: reading a start and a rate out of a query string, and turning
// elapsed seconds into the time shown on the picture. A refused query comes back as an empty
// optional, so the cases compare presence before values. The drawn time is start + rate * elapsed,
// formatted in the local time zone, which the second test therefore sets to UTC.
TEST(CameraClockTest, ReadsPlaybackQueries) {
    struct Case {
        const char* query;
        std::optional<PlaybackRequest> expected;
        const char* why;
    };
    const Case cases[] = {
        {"start=1700000000&rate=-1", PlaybackRequest{1700000000, -1}, "backward"},
        {"rate=4&start=10", PlaybackRequest{10, 4}, "either order"},
        {"start=10", PlaybackRequest{10, 1}, "rate defaults to 1"},
        {"start=10&rate=0.5&x=y", PlaybackRequest{10, 0.5}, "other keys ignored"},
        {"rate=1", std::nullopt, "no start"},
        {"start=&rate=1", std::nullopt, "empty start"},
        {"start=-5", std::nullopt, "negative start"},
        {"start=10&rate=0", std::nullopt, "rate 0 never moves"},
        {"start=10&rate=65", std::nullopt, "too fast"},
        {"start=10&rate=nan", std::nullopt, "not a number"},
        {"start=10x", std::nullopt, "trailing garbage"},
        {"start=99999999999999999999", std::nullopt, "overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto got = parsePlaybackQuery(c.query);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->start, c.expected->start);
            EXPECT_EQ(got->rate, c.expected->rate);
        }
    }
}

TEST(CameraClockTest, ClockRunsAtTheRateFromTheStart) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const PlaybackRequest backward{1700000000, -1};
    EXPECT_EQ(clockText(pictureTime(backward, 0)), "2023-11-14 22:13:20");
    // 1700000000 - 20.5 falls at 22:12:59.5, and the text drops the half second rather than
    // rounding up to 22:13:00.
    EXPECT_EQ(clockText(pictureTime(backward, 20.5)), "2023-11-14 22:12:59");
    EXPECT_EQ(clockText(pictureTime({1700000000, 4}, 10)), "2023-11-14 22:14:00");
}

} // namespace
} // namespace kx::cameras
