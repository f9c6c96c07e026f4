// The station's state model: layout subscriptions and their reports, the
// checks that leave the state untouched, and what a new source resets.
#include "station/StationState.h"

#include <functional>

#include <gtest/gtest.h>

namespace kx::station {
namespace {

constexpr const char* kSet = "VidframeMain";
// Times are passed to the state as seconds instead of being read from a clock, so the tests can
// jump ahead without waiting.
constexpr double kPlayNow = 1'700'000'000;

TEST(StationState, LayoutSubscribersHearOfEveryChangeOfTheirSet) {
    StationState state;
    // The reply to a subscription carries the current layout, here the 2x2 a new set starts with.
    EXPECT_EQ(state.subscribeLayoutChange(1, kSet, "Gate.LayoutChange"),
              (LayoutReport{1, "Gate.LayoutChange", "2x2"}));
    // Were the repeat stored as a second subscription, pad 1 would appear twice in the list
    // expected below.
    state.subscribeLayoutChange(1, kSet, "Gate.LayoutChange"); // again: still one
    state.subscribeLayoutChange(2, kSet, "Front.LayoutChange");
    state.subscribeLayoutChange(3, "OtherSet", "Back.LayoutChange");

    const std::vector<LayoutReport> both = {{1, "Gate.LayoutChange", "3x3"},
                                            {2, "Front.LayoutChange", "3x3"}};
    EXPECT_EQ(state.setActiveLayoutPattern(kSet, "3x3", ""), both);
    EXPECT_EQ(state.findPatternSet(kSet)->layoutType, "3x3");

    // The cases run in order on one state and build on the 3x3 set above. The 4x4 case has to stay
    // last, since the others need 3x3 to be the current type.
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
        // Two reports mean pads 1 and 2. Pad 3 subscribed to another set and must not be counted
        // in any case.
        EXPECT_EQ(reports.size(), c.reported ? 2u : 0u);
        EXPECT_EQ(state.findPatternSet(kSet)->layoutType, c.type);
    }

    state.removeSubscriber(1);
    EXPECT_EQ(state.setActiveLayoutPattern(kSet, "1x1", ""),
              (std::vector<LayoutReport>{{2, "Front.LayoutChange", "1x1"}}));
    // OtherSet still has its first layout, so none of the changes above spilled over from kSet.
    EXPECT_EQ(state.findPatternSet("OtherSet")->layoutType, "2x2");
}

TEST(StationState, OnlyPositionsD1ToD16AreUsed) {
    // Names must match exactly: D01, d1 and a trailing space are refused, which leaves one
    // spelling for each position.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"D1", true},  {"D16", true},   {"D0", false},  {"D17", false}, {"D01", false},
                 {"d1", false}, {"D", false},    {"", false},    {"X3", false},  {"D-1", false},
                 {"D10", true}, {"D100", false}, {"D1 ", false}, {"D1x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name gets a fresh state, as a set created by an earlier valid name would hide
        // whether a refused one creates it.
        StationState state;
        NetworkVideoSourceRec source;
        source.sourceId = c.name;
        EXPECT_EQ(state.setLayoutSource(kSet, source), c.valid);
        EXPECT_EQ(state.doPlayCmd(kSet, c.name, "Pause", kPlayNow), c.valid);
        EXPECT_EQ(state.playSeek(kSet, c.name, {}, kPlayNow), c.valid);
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
    ASSERT_TRUE(state.doPlayCmd(kSet, "D4", "Pause", kPlayNow));
    ASSERT_TRUE(state.playSeek(kSet, "D4", seek, kPlayNow));
    // The reference is held across the next setLayoutSource() and removeLayoutSource(), so it
    // relies on both changing the entry in place and not erasing it from the map.
    const PositionState& d4 = state.findPatternSet(kSet)->positions.at("D4");
    EXPECT_EQ(d4.source->label, "Gate camera");
    EXPECT_EQ(d4.playMode, "Pause");
    EXPECT_EQ(d4.lastSeek, seek);

    // Another camera in its place: every field is the new one's.
    camera = {"D4",    "127.0.0.12",  554, 8000,  37777, "viewer",
              "other", "Yard camera", 2,   "sub", "udp", "low-latency"};
    ASSERT_TRUE(state.setLayoutSource(kSet, camera));
    EXPECT_EQ(*d4.source, camera);
    // The Pause and the seek belonged to the former camera. Kept, they would make the new one
    // start paused at an old time.
    EXPECT_EQ(d4.playMode, "");
    EXPECT_FALSE(d4.lastSeek);
    ASSERT_TRUE(state.removeLayoutSource(kSet, "D4"));
    // Removal empties the source but leaves the position's entry in the map, which is why d4 can
    // still be read here.
    EXPECT_FALSE(d4.source);
}

// Builds a record from the fields that name a camera and leaves the others, such as ports and
// login, at their defaults.
NetworkVideoSourceRec channel(const char* id, const char* address, int sourceNo,
                              const char* label) {
    NetworkVideoSourceRec rec;
    rec.sourceId = id;
    rec.address = address;
    rec.sourceNo = sourceNo;
    rec.label = label;
    return rec;
}

// The catalogue of a small site: three cameras, two patterns, tours over them.
StationState siteState() {
    StationState state;
    state.addChannel(channel("CamA", "127.0.0.11", 1, "Entrance"));
    state.addChannel(channel("CamB", "127.0.0.12", 2, "Car park"));
    state.addChannel(channel("CamC", "127.0.0.13", 3, "Loading bay"));
    // CamGone is in no channel on purpose: the third place of Quad has nothing to show, and the
    // tests expect a "-" at D3 while CamC still lands on D4.
    state.addPattern({"Quad", "2x2", "", {"CamA", "CamB", "CamGone", "CamC"}});
    state.addPattern({"Single", "1x1", "", {"CamB"}});
    return state;
}

// What set kSet shows: its layout and the labels at D1 to D4 ("-" empty).
std::string shown(const StationState& state) {
    const PatternSetState* set = state.findPatternSet(kSet);
    if (set == nullptr)
        return "";
    std::string text = set->layoutType;
    for (const char* name : {"D1", "D2", "D3", "D4"}) {
        const auto found = set->positions.find(name);
        text += " ";
        // A position that was never used and one whose source was removed both read as "-". For
        // Quad on a fresh state the text is "2x2 Entrance Car park - Loading bay".
        text += found == set->positions.end() || !found->second.source
                    ? "-"
                    : found->second.source->label;
    }
    return text;
}

TEST(StationState, ToursStepThroughTheCataloguesPatternsOnTheClock) {
    struct Step {
        double at; // seconds after the start
        const char* shows;
        const char* tour; // running after it, "" none
        size_t step;      // 1-based while running
    };
    // In the first case, 198 steps of 5 s fall due between 10 and 1000. Catching up on them all,
    // an even number over two patterns, would end on Quad again, so finding Single proves that a
    // single step was taken. Single fills only D1, so D2 to D4 keep what Quad put there.
    const struct {
        CctvTourRec tour;
        std::vector<Step> steps;
        std::vector<std::string> skipped;
        const char* why;
    } cases[] = {
        {{"T", 5, 0, {"Quad", "Single"}},
         {{4.9, "2x2 Entrance Car park - Loading bay", "T", 1},
          {5, "1x1 Car park Car park - Loading bay", "T", 2},
          {10, "2x2 Entrance Car park - Loading bay", "T", 1},
          {1000, "1x1 Car park Car park - Loading bay", "T", 2}},
         {},
         "dwell 5 s, until stopped; a late clock goes on from now, one step"},
        {{"T", 0, 0, {"Single", "Quad"}},
         {{9.9, "1x1 Car park - - -", "T", 1}, {10, "2x2 Entrance Car park - Loading bay", "T", 2}},
         {},
         "dwell 0 is 10 s; positions past the pattern's list are kept"},
        {{"T", 2, 1, {"Quad", "Single"}},
         {{2, "1x1 Car park Car park - Loading bay", "T", 2},
          {4, "1x1 Car park Car park - Loading bay", "", 0},
          {6, "1x1 Car park Car park - Loading bay", "", 0}},
         {},
         "one round, then it ends with its last step shown"},
        {{"T", 3, 2, {"Nope", "Single", "Gone"}},
         {{3, "1x1 Car park - - -", "T", 1}, {6, "1x1 Car park - - -", "", 0}},
         {"Nope", "Gone"},
         "unknown items are skipped; two rounds of the one left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        StationState state = siteState();
        ASSERT_TRUE(state.addTour(c.tour));
        // Starting a tour shows its first pattern at once, so the first advance falls due one
        // dwell after kPlayNow.
        const TourStart start = state.switchTour(kSet, "T", kPlayNow);
        ASSERT_EQ(start.outcome, TourStart::Outcome::Started);
        EXPECT_EQ(start.unknownItems, c.skipped);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            // The steps of a case share one state, so their times must rise and each result builds
            // on the one before.
            state.advanceTours(kPlayNow + step.at);
            EXPECT_EQ(shown(state), step.shows);
            const PatternSetState& set = *state.findPatternSet(kSet);
            EXPECT_EQ(set.runningTour, step.tour);
            // The state counts steps from 0 and the table from 1. Once the tour has ended its step
            // has no meaning here, so it is not compared.
            if (*step.tour != '\0') {
                EXPECT_EQ(set.tour.step + 1, step.step);
            }
            // A next step is due exactly while a tour runs. A finished tour that still gave a time
            // would keep waking whoever waits for it.
            EXPECT_EQ(state.nextTourStep().has_value(), *step.tour != '\0');
        }
    }
}

TEST(StationState, ATourStepReportsItsLayoutAndStopsOrGivesWayToAnother) {
    StationState state = siteState();
    state.subscribeLayoutChange(7, kSet, "Pad1.LayoutChange");
    state.addTour({"Day", 5, 0, {"Single", "Quad"}});
    state.addTour({"Empty", 5, 0, {"Nope"}});
    // The first step's layout is reported by switchTour() itself, the later ones by
    // advanceTours(), so a caller has to pass on the reports of both.
    EXPECT_EQ(state.switchTour(kSet, "Day", kPlayNow).reports,
              (std::vector<LayoutReport>{{7, "Pad1.LayoutChange", "1x1"}}));
    EXPECT_EQ(state.advanceTours(kPlayNow + 5),
              (std::vector<LayoutReport>{{7, "Pad1.LayoutChange", "2x2"}}));
    // The step taken at 5 s plus the dwell of 5 s gives 10 s.
    EXPECT_EQ(state.nextTourStep(), kPlayNow + 10);

    // Neither an unknown tour nor one with nothing to show ends the one running.
    EXPECT_EQ(state.switchTour(kSet, "Night", kPlayNow + 6).outcome,
              TourStart::Outcome::UnknownTour);
    // An unknown name is turned down before anything changes, so Day goes on running.
    EXPECT_EQ(state.findPatternSet(kSet)->runningTour, "Day");
    EXPECT_EQ(state.switchTour(kSet, "Empty", kPlayNow + 6).outcome,
              TourStart::Outcome::NothingToShow);
    // A stored tour without a usable pattern is treated differently from an unknown name:
    // runningTour is cleared, and tourNote holds the reason.
    EXPECT_EQ(state.findPatternSet(kSet)->runningTour, "");
    EXPECT_NE(state.findPatternSet(kSet)->tourNote.find("names no pattern"), std::string::npos);

    state.switchTour(kSet, "Day", kPlayNow + 7);
    state.stopTour(kSet);
    EXPECT_FALSE(state.nextTourStep());
    EXPECT_TRUE(state.advanceTours(kPlayNow + 100).empty());
    // Stopping leaves the picture as it was. D1 and the 1x1 come from the restarted Day, D2 and D4
    // still from the Quad step before it.
    EXPECT_EQ(shown(state), "1x1 Car park Car park - Loading bay");
}

TEST(StationState, TheNextTourStepIsTheEarliestOfTheSetsTours) {
    StationState state = siteState();
    state.addTour({"Day", 5, 0, {"Single", "Quad"}});
    state.switchTour("A", "Day", kPlayNow);
    // The restart moves A's next step from 5 s to 6 s. If the first schedule were kept beside the
    // new one, the earliest step would still be at 5 s.
    state.switchTour("A", "Day", kPlayNow + 1); // started again: still one tour
    state.switchTour("B", "Day", kPlayNow + 2);
    // A is due at 1 + 5 = 6 s and B at 2 + 5 = 7 s, so A comes first, and B only after A is
    // stopped.
    EXPECT_EQ(state.nextTourStep(), kPlayNow + 6);
    state.stopTour("A");
    EXPECT_EQ(state.nextTourStep(), kPlayNow + 7);
    // A was stopped already, and a second stop must not disturb B's entry.
    state.stopTour("A");
    state.stopTour("B");
    EXPECT_FALSE(state.nextTourStep());
    state.switchTour("B", "Day", kPlayNow + 3);
    // B's new start gives 3 + 5 = 8 s. A leftover of its stopped tour would show up as 7 s.
    EXPECT_EQ(state.nextTourStep(), kPlayNow + 8);
}

TEST(StationState, TheCatalogueReplacesByNameAndStopsAtItsLimits) {
    // Each kind has its own limit, kept small so that one or two entries fill it.
    StationState state({.channels = 2, .patterns = 1, .tours = 1});
    EXPECT_TRUE(state.addChannel(channel("CamA", "127.0.0.11", 1, "Entrance")));
    EXPECT_TRUE(state.addChannel(channel("CamB", "127.0.0.12", 2, "Car park")));
    EXPECT_FALSE(state.addChannel(channel("CamC", "127.0.0.13", 3, "Loading bay")));
    // The catalogue is full, yet this succeeds because a known name takes over its own entry and
    // the count stays at 2.
    EXPECT_TRUE(state.addChannel(channel("CamA", "127.0.0.21", 1, "Front door"))); // replaces
    EXPECT_EQ(state.catalogue().channelCount(), 2u);
    EXPECT_EQ(state.catalogue().getChannel("CamA")->label, "Front door");
    // The refused channel was not stored, and looking it up gives a null pointer.
    EXPECT_EQ(state.catalogue().getChannel("CamC"), nullptr);
    EXPECT_TRUE(state.addPattern({"Quad", "2x2", "", {"CamA"}}));
    EXPECT_FALSE(state.addPattern({"Pair", "1x1", "", {}}));
    // A different pattern was just refused at the limit of 1, but the same name may still be given
    // new content.
    EXPECT_TRUE(state.addPattern({"Quad", "1x1", "", {"CamB"}}));
    EXPECT_EQ(state.catalogue().getPattern("Quad")->patternType, "1x1");
    EXPECT_TRUE(state.addTour({"Night", 5, 0, {"Quad"}}));
    EXPECT_FALSE(state.addTour({"Day", 5, 0, {"Quad"}}));
    EXPECT_EQ(state.catalogue().tourCount(), 1u);
}

TEST(StationState, APositionIsNamedByItsRecordElseByTheCatalogue) {
    StationState state = siteState();
    // A channel matches by address and sourceNo together. The third record shares CamA's address
    // but asks for number 2, so it stays without a name, and its id D1 plays no part in the
    // search.
    const struct {
        NetworkVideoSourceRec source;
        const char* label;
        const char* why;
    } cases[] = {
        {channel("D1", "127.0.0.11", 1, "Door"), "Door", "the record's own label"},
        {channel("D1", "127.0.0.11", 1, ""), "Entrance", "a drop: the catalogue's channel"},
        {channel("D1", "127.0.0.11", 2, ""), "", "the address alone is not the channel"},
        {channel("D1", "127.0.0.99", 1, ""), "", "nothing known there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(state.labelOf(c.source), c.label);
    }
}

TEST(StationState, PlayClocksAccumulateSeeksAndNeverRunPastNow) {
    StationState state;
    ASSERT_TRUE(state.setLayoutSource(kSet, channel("D1", "127.0.0.11", 1, "Entrance")));
    // This reference is read after every command below, so the commands have to update the play
    // state in place.
    const video::PlayState& play = state.findPatternSet(kSet)->positions.at("D1").play;
    // The lambda returns nothing because ASSERT_TRUE needs a void function. A failure leaves only
    // the lambda, not the whole test.
    auto seek = [&](const char* mode, uint32_t seconds, double at) {
        ASSERT_TRUE(state.playSeek(kSet, "D1", {{seconds, 0}, mode, "", "", ""}, at));
    };
    seek("Backward", 600, kPlayNow);
    seek("Backward", 600, kPlayNow + 10);
    // The picture had run 10 s on from 10 min back; 10 min more back from there.
    EXPECT_EQ(play.timeAt(kPlayNow + 10), kPlayNow - 1190);
    // The picture runs on at normal speed after a seek, so 10 s later it is 10 s further: -1190
    // becomes -1180.
    EXPECT_EQ(play.timeAt(kPlayNow + 20), kPlayNow - 1180);
    ASSERT_TRUE(state.doPlayCmd(kSet, "D1", "Stop", kPlayNow + 30));
    // Stop came at 30 s, when the picture stood at -1170, and it is still there 60 s later.
    EXPECT_EQ(play.timeAt(kPlayNow + 90), kPlayNow - 1170);
    ASSERT_TRUE(state.doPlayCmd(kSet, "D1", "Live", kPlayNow + 100));
    EXPECT_TRUE(play.live());
    // Going live also forgets the last seek, since it no longer says where the picture is.
    EXPECT_FALSE(state.findPatternSet(kSet)->positions.at("D1").lastSeek);

    seek("Forward", 600, kPlayNow + 110); // from live: nothing recorded there yet
    EXPECT_TRUE(play.live());
    // At 120 s, 60 s back puts the picture at 60 s.
    seek("Backward", 60, kPlayNow + 120);
    ASSERT_TRUE(state.doPlayCmd(kSet, "D1", "FastForward", kPlayNow + 120));
    EXPECT_FALSE(play.live());
    // At 4x it catches up with now after 20 s, and plays live from then on.
    EXPECT_EQ(play.timeAt(kPlayNow + 130), kPlayNow + 100);
    // Unchecked, 4x would give 60 + 4 * 30 = 180 s here, which is ahead of the clock, so the time
    // is held to now.
    EXPECT_EQ(play.timeAt(kPlayNow + 150), kPlayNow + 150);
    seek("Backward", 30, kPlayNow + 150);
    // The seek counts from the capped 150 s and gives 120 s. Counted from the uncapped 180 s it
    // would land on 150 s, which is live.
    EXPECT_EQ(play.timeAt(kPlayNow + 150), kPlayNow + 120);
}

TEST(StationState, TellsItsHookOfEveryChangeAndOnlyOfChanges) {
    StationState state;
    int calls = 0;
    state.setChangeHook([&] { ++calls; });
    NetworkVideoSourceRec camera;
    camera.sourceId = "D3";
    NetworkVideoSourceRec offGrid;
    offGrid.sourceId = "D17";
    // The cases share one state and their order matters: the skip needs the 3x3 set just before
    // it, and the last removal finds nothing only because the one before it took the subscriber
    // away.
    const struct {
        // std::function gives the lambdas, which all have types of their own, one type that fits
        // the table.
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
        {[&] { state.doPlayCmd(kSet, "D3", "Pause", kPlayNow); }, true, "play mode"},
        {[&] { state.doPlayCmd(kSet, "X", "Pause", kPlayNow); }, false, "play mode of no position"},
        {[&] {
             state.playSeek(kSet, "D3", {{300, 0}, "Backward", "", "", ""}, kPlayNow);
         },
         true, "seek"},
        {[&] {
             // Quad is not stored until the pattern case further down, so switching to Night finds
             // nothing to show. That is still told, unlike an unknown tour.
             state.addTour({"Night", 5, 0, {"Quad"}});
         },
         true, "tour stored"},
        {[&] { state.switchTour(kSet, "Night", kPlayNow); }, true, "tour with nothing to show"},
        {[&] { state.switchTour(kSet, "Day", kPlayNow); }, false, "an unknown tour"},
        {[&] { state.stopTour(kSet); }, true, "tour stopped"},
        {[&] { state.removeLayoutSource(kSet, "D3"); }, true, "source removed"},
        {[&] { state.addChannel(camera); }, true, "channel"},
        {[&] {
             state.addPattern({"Quad", "2x2", "", {"CamA"}});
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
        // Exactly one call is expected for a change, so a method that told the hook once per
        // altered field would fail as well.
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
    // at() throws for a position the set does not have, so this is only for positions that were
    // given a source before.
    auto label = [](const StationState& state, const char* set, const char* position) {
        return state.findPatternSet(set)->positions.at(position).source->label;
    };
    StationState state;
    place(state, kSet, "D1", "main one");
    place(state, "Side", "D1", "side one");
    // Going from one set to the other and back shows that the write goes to the set named in this
    // call and not to the one used last.
    place(state, kSet, "D16", "main sixteen");
    ASSERT_TRUE(state.doPlayCmd(kSet, "D1", "Pause", kPlayNow));
    EXPECT_EQ(label(state, kSet, "D1"), "main one");
    EXPECT_EQ(label(state, "Side", "D1"), "side one");
    EXPECT_EQ(state.findPatternSet(kSet)->positions.at("D1").playMode, "Pause");
    EXPECT_EQ(state.findPatternSet("Side")->positions.at("D1").playMode, "");

    StationState copy = state;
    place(copy, kSet, "D1", "copy one");
    // The copy must hold positions of its own: writing to its D1 leaves the original's label
    // alone.
    EXPECT_EQ(label(state, kSet, "D1"), "main one");
    EXPECT_EQ(label(copy, kSet, "D1"), "copy one");
    // Assignment replaces all of the state's positions, so its D1 is now "copy one", as the last
    // check expects.
    state = copy;
    place(state, kSet, "D16", "assigned sixteen");
    // After an assignment the two must be as separate as after a copy, this time with the write on
    // the assigned side.
    EXPECT_EQ(label(copy, kSet, "D16"), "main sixteen");

    // The copy is not read again after the move. Only the new owner and the independent state are
    // checked.
    StationState moved = std::move(copy);
    place(moved, kSet, "D1", "moved one");
    EXPECT_EQ(label(moved, kSet, "D1"), "moved one");
    EXPECT_EQ(label(state, kSet, "D1"), "copy one");
}

} // namespace
} // namespace kx::station
