// The station's state model: layout subscriptions and their reports, the
// checks that leave the state untouched, and what a new source resets.
#include "station/StationState.h"

#include <functional>

#include <gtest/gtest.h>

namespace kx::station {
namespace {

constexpr const char* kSet = "VidframeMain";

TEST(StationState, LayoutSubscribersHearOfEveryChangeOfTheirSet) {
    StationState state;
    EXPECT_EQ(state.subscribeLayoutChange(1, kSet, "Gate.LayoutChange"),
              (LayoutReport{1, "Gate.LayoutChange", "2x2"}));
    state.subscribeLayoutChange(1, kSet, "Gate.LayoutChange"); // again: still one
    state.subscribeLayoutChange(2, kSet, "Front.LayoutChange");
    state.subscribeLayoutChange(3, "OtherSet", "Back.LayoutChange");

    const std::vector<LayoutReport> both = {{1, "Gate.LayoutChange", "3x3"},
                                            {2, "Front.LayoutChange", "3x3"}};
    EXPECT_EQ(state.setActiveLayoutPattern(kSet, "3x3", ""), both);
    EXPECT_EQ(state.findPatternSet(kSet)->layoutType, "3x3");

    const struct {
        const char* type;
        const char* options;
        bool reported;
        const char* why;
    } cases[] = {
        {"3x3", ":skip_when_same_type:", false, "the same type, asked to skip"},
        {"3x3", ":skip_when_same_type::drop_two_frames:", false, "skip among other words"},
        {"3x3", "", true, "the same type set again without the skip word"},
        {"4x4", ":skip_when_same_type:", true, "another type despite the skip word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto reports = state.setActiveLayoutPattern(kSet, c.type, c.options);
        EXPECT_EQ(reports.size(), c.reported ? 2u : 0u);
        EXPECT_EQ(state.findPatternSet(kSet)->layoutType, c.type);
    }

    state.removeSubscriber(1);
    EXPECT_EQ(state.setActiveLayoutPattern(kSet, "1x1", ""),
              (std::vector<LayoutReport>{{2, "Front.LayoutChange", "1x1"}}));
    EXPECT_EQ(state.findPatternSet("OtherSet")->layoutType, "2x2");
}

TEST(StationState, OnlyPositionsD1ToD16AreUsed) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"D1", true},  {"D16", true},   {"D0", false},  {"D17", false}, {"D01", false},
                 {"d1", false}, {"D", false},    {"", false},    {"X3", false},  {"D-1", false},
                 {"D10", true}, {"D100", false}, {"D1 ", false}, {"D1x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationState state;
        NetworkVideoSourceRec source;
        source.sourceId = c.name;
        EXPECT_EQ(state.setLayoutSource(kSet, source), c.valid);
        EXPECT_EQ(state.doPlayCmd(kSet, c.name, "Pause"), c.valid);
        EXPECT_EQ(state.playSeek(kSet, c.name, {}), c.valid);
        EXPECT_EQ(state.removeLayoutSource(kSet, c.name), c.valid);
        // A refused call leaves no trace, not even the pattern set.
        EXPECT_EQ(state.findPatternSet(kSet) != nullptr, c.valid);
    }
}

TEST(StationState, ANewSourceStartsWithoutPlayModeOrSeek) {
    StationState state;
    NetworkVideoSourceRec camera;
    camera.sourceId = "D4";
    camera.label = "Gate camera";
    ASSERT_TRUE(state.setLayoutSource(kSet, camera));
    const SeekState seek{{300, 0}, "Backward", "", "", ""};
    ASSERT_TRUE(state.doPlayCmd(kSet, "D4", "Pause"));
    ASSERT_TRUE(state.playSeek(kSet, "D4", seek));
    const PositionState& d4 = state.findPatternSet(kSet)->positions.at("D4");
    EXPECT_EQ(d4.source->label, "Gate camera");
    EXPECT_EQ(d4.playMode, "Pause");
    EXPECT_EQ(d4.lastSeek, seek);

    camera.label = "Yard camera";
    ASSERT_TRUE(state.setLayoutSource(kSet, camera));
    EXPECT_EQ(d4.source->label, "Yard camera");
    EXPECT_EQ(d4.playMode, "");
    EXPECT_FALSE(d4.lastSeek);
    ASSERT_TRUE(state.removeLayoutSource(kSet, "D4"));
    EXPECT_FALSE(d4.source);
}

TEST(StationState, OnlyKnownToursRun) {
    StationState state;
    EXPECT_FALSE(state.switchTour(kSet, "Night"));
    state.addTour("Night", {5, 0, {"Quad", "Single"}});
    state.addTour("Night", {10, 1, {"Single"}}); // replaces
    EXPECT_EQ(state.tours().at("Night").items, std::vector<std::string>{"Single"});
    ASSERT_TRUE(state.switchTour(kSet, "Night"));
    EXPECT_EQ(state.findPatternSet(kSet)->runningTour, "Night");
    EXPECT_FALSE(state.switchTour(kSet, "Day"));
    EXPECT_EQ(state.findPatternSet(kSet)->runningTour, "Night");
    state.stopTour(kSet);
    EXPECT_EQ(state.findPatternSet(kSet)->runningTour, "");
}

TEST(StationState, StoresReplaceUnderTheSameName) {
    StationState state;
    EXPECT_EQ(state.getPatternTypeConfig("3x3", "frame_drop"), 0);
    state.setPatternTypeConfig("3x3", "frame_drop", 2);
    state.setPatternTypeConfig("3x3", "frame_drop", 1);
    EXPECT_EQ(state.getPatternTypeConfig("3x3", "frame_drop"), 1);
    EXPECT_EQ(state.getPatternTypeConfig("2x2", "frame_drop"), 0);

    NetworkVideoSourceRec camera;
    camera.sourceId = "CamA";
    camera.address = "10.0.0.1";
    state.addChannel(camera);
    camera.address = "10.0.0.2";
    state.addChannel(camera);
    EXPECT_EQ(state.channels().size(), 1u);
    EXPECT_EQ(state.channels().at("CamA").address, "10.0.0.2");
}

TEST(StationState, TellsItsHookOfEveryChangeAndOnlyOfChanges) {
    StationState state;
    int calls = 0;
    state.setChangeHook([&] { ++calls; });
    NetworkVideoSourceRec camera;
    camera.sourceId = "D3";
    NetworkVideoSourceRec offGrid;
    offGrid.sourceId = "D17";
    const struct {
        std::function<void()> change;
        bool told;
        const char* why;
    } cases[] = {
        {[&] { state.subscribeLayoutChange(1, kSet, "Pad1.LayoutChange"); }, true, "subscribe"},
        {[&] { state.setActiveLayoutPattern(kSet, "3x3", ""); }, true, "layout"},
        {[&] { state.setActiveLayoutPattern(kSet, "3x3", ":skip_when_same_type:"); }, false,
         "the same layout, skipped"},
        {[&] { state.setLayoutSource(kSet, camera); }, true, "source"},
        {[&] { state.setLayoutSource(kSet, offGrid); }, false, "a source off the grid"},
        {[&] { state.doPlayCmd(kSet, "D3", "Pause"); }, true, "play mode"},
        {[&] { state.doPlayCmd(kSet, "X", "Pause"); }, false, "play mode of no position"},
        {[&] {
             state.playSeek(kSet, "D3", {{300, 0}, "Backward", "", "", ""});
         },
         true, "seek"},
        {[&] {
             state.addTour("Night", {5, 0, {"Quad"}});
         },
         true, "tour stored"},
        {[&] { state.switchTour(kSet, "Night"); }, true, "tour started"},
        {[&] { state.switchTour(kSet, "Day"); }, false, "an unknown tour"},
        {[&] { state.stopTour(kSet); }, true, "tour stopped"},
        {[&] { state.removeLayoutSource(kSet, "D3"); }, true, "source removed"},
        {[&] { state.addChannel(camera); }, true, "channel"},
        {[&] {
             state.addPattern("Quad", {"2x2", "", {"CamA"}});
         },
         true, "pattern"},
        {[&] { state.setPatternTypeConfig("2x2", "hik_throw_b_frame", 1); }, true, "setting"},
        {[&] { state.setConfigInt("volume", 3); }, true, "config"},
        {[&] { state.removeSubscriber(1); }, true, "a subscriber gone"},
        {[&] { state.removeSubscriber(1); }, false, "a subscriber gone already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        calls = 0;
        c.change();
        EXPECT_EQ(calls, c.told ? 1 : 0);
    }
}

TEST(StationState, PositionsStayApartAcrossSetsAndCopies) {
    // A pad's commands alternate between sets and positions; a copy of the
    // state (or one moved from) must not reach into the other's positions.
    auto place = [](StationState& state, const char* set, const char* position, const char* label) {
        NetworkVideoSourceRec source;
        source.sourceId = position;
        source.label = label;
        ASSERT_TRUE(state.setLayoutSource(set, source));
    };
    auto label = [](const StationState& state, const char* set, const char* position) {
        return state.findPatternSet(set)->positions.at(position).source->label;
    };
    StationState state;
    place(state, kSet, "D1", "main one");
    place(state, "Side", "D1", "side one");
    place(state, kSet, "D16", "main sixteen");
    ASSERT_TRUE(state.doPlayCmd(kSet, "D1", "Pause"));
    EXPECT_EQ(label(state, kSet, "D1"), "main one");
    EXPECT_EQ(label(state, "Side", "D1"), "side one");
    EXPECT_EQ(state.findPatternSet(kSet)->positions.at("D1").playMode, "Pause");
    EXPECT_EQ(state.findPatternSet("Side")->positions.at("D1").playMode, "");

    StationState copy = state;
    place(copy, kSet, "D1", "copy one");
    EXPECT_EQ(label(state, kSet, "D1"), "main one");
    EXPECT_EQ(label(copy, kSet, "D1"), "copy one");
    state = copy;
    place(state, kSet, "D16", "assigned sixteen");
    EXPECT_EQ(label(copy, kSet, "D16"), "main sixteen");

    StationState moved = std::move(copy);
    place(moved, kSet, "D1", "moved one");
    EXPECT_EQ(label(moved, kSet, "D1"), "moved one");
    EXPECT_EQ(label(state, kSet, "D1"), "copy one");
}

} // namespace
} // namespace kx::station
