// Which positions a station plays: the layout's positions that hold a
// source, and nothing contacted outside the allowed networks. Every source
// here is refused, so no stream is opened and the table runs without cameras.
#include "station/video/VideoWall.h"

#include <gtest/gtest.h>

#include "station/StationState.h"
#include "station/StationVideoFeed.h"

namespace kx::station::video {
namespace {

NetworkVideoSourceRec sourceAt(const std::string& position) {
    NetworkVideoSourceRec source;
    source.sourceId = position;
    source.address = "10.0.0.9"; // outside the default networks
    source.sourceNo = 1;
    return source;
}

// Asks for D1 to D16 by number, so the answer is in numeric order, with D10 after D9, however the
// wall stores its players. A position without a player gives null and is left out.
std::string playing(const VideoWall& wall) {
    std::string positions;
    for (int n = 1; n <= 16; ++n) {
        const std::string position = 'D' + std::to_string(n);
        if (wall.player("Main", position) != nullptr)
            positions += (positions.empty() ? "" : " ") + position;
    }
    return positions;
}

TEST(VideoWallTest, PlaysThePositionsTheLayoutShows) {
    struct Case {
        const char* layout;
        const char* expected;
    };
    // A grid shows the positions numbered up to rows times columns, not the first so many that
    // hold a source: 3x3 reaches D9 and leaves out D16, and 2x2 gives three players because D3 is
    // empty.
    const Case cases[] = {
        {"1x1", "D1"},
        {"2x2", "D1 D2 D4"},
        {"3x3", "D1 D2 D4 D9"},
        {"4x4", "D1 D2 D4 D9 D16"},
        {"1x2", "D1 D2"},
        {"5x5", "D1 D2 D4 D9 D16"},   // more than the station has: all
        {"Split", "D1 D2 D4 D9 D16"}, // no grid: all
        {"2x", "D1 D2 D4 D9 D16"},
        {"0x3", "D1 D2 D4 D9 D16"},
    };
    boost::asio::io_context io;
    int changes = 0;
    VideoWall wall(io, VideoOptions{}, [&changes] { ++changes; });
    for (const char* position : {"D1", "D2", "D4", "D9", "D16"}) {
        // This record is gone after each turn, yet D9 and D16 first play under a later layout, so
        // the wall must not depend on the pointer staying valid.
        const NetworkVideoSourceRec source = sourceAt(position);
        wall.sourceChanged("Main", position, &source);
    }
    EXPECT_EQ(playing(wall), "D1 D2 D4") << "a new set shows 2x2";
    // The rows run in order on one wall, so it shrinks and grows again: going from 1x2 to 5x5 must
    // bring back positions whose players were dropped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        wall.layoutChanged("Main", c.layout);
        EXPECT_EQ(playing(wall), c.expected);
    }
    ASSERT_NE(wall.player("Main", "D1"), nullptr);
    EXPECT_EQ(wall.player("Main", "D1")->state(), StreamState::Refused);
    EXPECT_EQ(wall.player("Other", "D1"), nullptr);
    // A null source empties the position. The last layout shows everything, so D9 is missing for
    // this reason alone.
    wall.sourceChanged("Main", "D9", nullptr);
    EXPECT_EQ(playing(wall), "D1 D2 D4 D16");
    EXPECT_EQ(changes, 0) << "a refused stream never changes state";
}

TEST(VideoWallTest, TakesOverWhatTheStateHolds) {
    StationState state;
    // The state is filled before the wall exists, so what plays can only come from the takeover.
    // D10 lies beyond the nine positions of 3x3 but must be taken over too, as 4x4 then shows it.
    state.setActiveLayoutPattern("Main", "3x3", "");
    for (const char* position : {"D2", "D9", "D10"})
        state.setLayoutSource("Main", sourceAt(position));
    boost::asio::io_context io;
    VideoWall wall(io, VideoOptions{}, [] {});
    // The feed is a temporary that ends with this statement; what follows rests on the wall alone.
    StationVideoFeed(wall).follow(state);
    EXPECT_EQ(playing(wall), "D2 D9");
    wall.layoutChanged("Main", "4x4");
    EXPECT_EQ(playing(wall), "D2 D9 D10");
}

TEST(VideoWallTest, ReportsTheStreamOfEachPosition) {
    boost::asio::io_context io;
    VideoWall wall(io, VideoOptions{}, [] {});
    const NetworkVideoSourceRec source = sourceAt("D2");
    wall.sourceChanged("Main", "D2", &source);
    nlohmann::json report = {
        {"patternSets", {{"Main", {{"positions", {{"D1", {{"playMode", ""}}}, {"D2", {}}}}}}}}};
    wall.addToReport(report);
    const nlohmann::json& positions = report["patternSets"]["Main"]["positions"];
    // Reading a missing key of a const JSON object is undefined, so a position without a source
    // needs an explicit null here.
    EXPECT_TRUE(positions["D1"]["stream"].is_null());
    EXPECT_EQ(positions["D2"]["stream"]["state"], "refused");
    EXPECT_EQ(positions["D2"]["stream"]["frames"], 0);
    // The port is 0 because sourceAt sets none.
    EXPECT_EQ(positions["D2"]["stream"]["url"], "rtsp://10.0.0.9:0/live/1");
}

} // namespace
} // namespace kx::station::video
