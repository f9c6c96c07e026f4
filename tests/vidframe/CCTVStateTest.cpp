// The local store of video box data: lookups by name, replacement on
// redefinition, defensive reading of name lists, tour export and settings.
#include "Vidframe/CCTVState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes every call it receives as one line, to show exactly what was sent.
class RecordingState : public CCTVStateIntf {
public:
    // Both channel overrides log only the sourceId, so a test on the lines checks which channels
    // came and in what order, but not their addresses or other fields.
    void AddChannel(const NetworkVideoSourceRec& channel) override {
        calls.push_back("AddChannel " + channel.sourceId);
    }
    // The line starts with its own verb, so a store that exported channels by this path would not
    // match the "AddChannel CamA" lines that the export test expects.
    void AddChannel_SM(const NetworkVideoSourceRec& channel, char*, char*, char*) override {
        calls.push_back("AddChannel_SM " + channel.sourceId);
    }
    void AddPattern(const char* pattern, const char*, const char*, int,
                    const char* const*) override {
        calls.push_back(std::string("AddPattern ") + pattern);
    }
    // The line carries both parameters, the count and the names, so redefining Night with 5, 9 and
    // three names reads "AddTour Night 5 9 3 Yard Dock Gate". With a count of 0 the array is not
    // touched and may be null, but each entry within the count must be a real string.
    void AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                 const char* const* names) override {
        std::string line = std::string("AddTour ") + tour + " " + std::to_string(tourParam1) + " " +
                           std::to_string(tourParam2) + " " + std::to_string(count);
        for (int i = 0; i < count; ++i)
            line += std::string(" ") + names[i];
        calls.push_back(line);
    }
    void SetPatternTypeConfig(const char* patternType, const char*, int) override {
        calls.push_back(std::string("SetPatternTypeConfig ") + patternType);
    }

    // Kept in order of arrival. ElementsAre compares order and length, so a repeated or extra call
    // fails a test just as a missing one does.
    std::vector<std::string> calls;
};

class CCTVStateTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees names stored by
    // another.
    std::unique_ptr<CCTVState> state = Ravelin_createCCTVState();
};

// Fills two fields and leaves the rest at the record's defaults, so two calls with the same
// arguments give equal records.
NetworkVideoSourceRec channel(const char* sourceId, const char* address) {
    NetworkVideoSourceRec rec;
    rec.sourceId = sourceId;
    rec.address = address;
    return rec;
}

TEST_F(CCTVStateTest, ChannelsAreFoundBySourceIdAndReplaced) {
    state->AddChannel(channel("CamA", "10.0.0.1"));
    state->AddChannel(channel("CamB", "10.0.0.2"));
    state->AddChannel(channel("CamA", "10.0.0.9"));
    // A writable array is needed because AddChannel_SM takes char*, to which a string literal does
    // not convert.
    char text[] = "ignored";
    state->AddChannel_SM(channel("CamC", "10.0.0.3"), text, text, text);

    // The ASSERT ends the test on a null result, before the next line would dereference it.
    ASSERT_NE(state->getChannel("CamA"), nullptr);
    EXPECT_EQ(state->getChannel("CamA")->address, "10.0.0.9");
    ASSERT_NE(state->getChannel("CamB"), nullptr);
    EXPECT_EQ(state->getChannel("CamB")->address, "10.0.0.2");
    ASSERT_NE(state->getChannel("CamC"), nullptr);
    // Compares the whole record with one built afresh, so none of the three extra texts may have
    // found its way into a field.
    EXPECT_EQ(*state->getChannel("CamC"), channel("CamC", "10.0.0.3"));
    EXPECT_EQ(state->getChannel("CamD"), nullptr);
    // An empty name and a null one are both answered with null, like a name that was never stored.
    EXPECT_EQ(state->getChannel(""), nullptr);
    EXPECT_EQ(state->getChannel(nullptr), nullptr);
}

TEST_F(CCTVStateTest, PatternIsReplacedWholeOnRedefinition) {
    const char* four[] = {"CamA", "CamB", "CamC", "CamD"};
    const char* one[] = {"CamZ"};
    state->AddPattern("Lobby", "Quad", "opt1", 4, four);
    // The second definition is shorter than the first, so a store that overwrote names position by
    // position would still show CamB, CamC and CamD after CamZ.
    state->AddPattern("Lobby", "Single", "opt2", 1, one);

    const CctvPatternRec* stored = state->getPattern("Lobby");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->pattern, "Lobby");
    EXPECT_EQ(stored->patternType, "Single");
    EXPECT_EQ(stored->patternOptions, "opt2");
    // The list starts with an entry of its own to show that addTo appends and does not clear what
    // the caller already has.
    std::vector<std::string> list = {"kept"};
    stored->addTo(list);
    EXPECT_THAT(list, ElementsAre("kept", "CamZ"));
    EXPECT_EQ(state->getPattern("Gate"), nullptr);
}

TEST_F(CCTVStateTest, NameListsAreReadWithinCountOnly) {
    // One row drives both AddPattern and AddTour, since the two must read a name list by the same
    // rules.
    struct Case {
        int count;
        const char* const* names;
        std::vector<std::string> stored;
        const char* why;
    };
    const char* three[] = {"CamA", "CamB", "CamC"};
    // The null sits in the middle, so the result also shows that it keeps its position: CamC must
    // stay third and not move up to second.
    const char* withNull[] = {"CamA", nullptr, "CamC"};
    const Case cases[] = {
        {2, three, {"CamA", "CamB"}, "entries past count are not read"},
        {3, withNull, {"CamA", "", "CamC"}, "a null entry is the empty name"},
        {-1, three, {}, "negative count is no names"},
        {0, three, {}, "zero count"},
        {3, nullptr, {}, "null array"},
    };
    // The names P and T are reused for each row, so a row also replaces the one before it. The row
    // with count -1 has to empty the three names left by the null-entry row, not just skip the
    // update.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        state->AddPattern("P", "Quad", "", c.count, c.names);
        state->AddTour("T", 0, 0, c.count, c.names);
        ASSERT_NE(state->getPattern("P"), nullptr);
        ASSERT_NE(state->getTour("T"), nullptr);
        // A fresh list for each row, because addTo appends and would otherwise carry over the
        // names of earlier rows.
        std::vector<std::string> list;
        state->getPattern("P")->addTo(list);
        EXPECT_EQ(list, c.stored);
        EXPECT_EQ(state->getTour("T")->items, c.stored);
    }
}

TEST_F(CCTVStateTest, ExportTourSendsTheStoredTourOnce) {
    const char* first[] = {"Lobby", "Gate"};
    const char* second[] = {"Yard", "Dock", "Gate"};
    state->AddTour("Night", 1, 2, 2, first);
    // Redefines Night with other parameters and a longer list. Day shares the first list, so a
    // mix-up of the two tours or a leftover of the old Night would show in the exported line.
    state->AddTour("Night", 5, 9, 3, second);
    state->AddTour("Day", 3, 4, 2, first);

    RecordingState box;
    EXPECT_TRUE(state->exportTourTo("Night", &box));
    EXPECT_THAT(box.calls, ElementsAre("AddTour Night 5 9 3 Yard Dock Gate"));
}

TEST_F(CCTVStateTest, ExportOfUnknownTourSendsNothing) {
    const char* names[] = {"Lobby"};
    state->AddTour("Night", 1, 2, 1, names);

    RecordingState box;
    EXPECT_FALSE(state->exportTourTo("Day", &box));
    EXPECT_FALSE(state->exportTourTo("", &box));
    EXPECT_FALSE(state->exportTourTo(nullptr, &box));
    // Here the tour exists and only the target is null, which must also give false. The three
    // calls before it share one recorder, so the single check at the end covers them all.
    EXPECT_FALSE(state->exportTourTo("Night", nullptr));
    EXPECT_THAT(box.calls, IsEmpty());
}

TEST_F(CCTVStateTest, ExportSendsEverythingStoredInNameOrderAndFillsACopy) {
    state->AddTour("Night", 5, 0, 0, nullptr);
    const char* const names[] = {"CamA"};
    state->AddPattern("Quad", "2x2", "", 1, names);
    state->AddChannel(channel("CamB", "10.0.0.2"));
    // CamB goes in before CamA, yet CamA is expected first, so the order comes from the names and
    // not from insertion.
    state->AddChannel(channel("CamA", "10.0.0.1"));
    state->SetPatternTypeConfig("3x3", "frame_drop", 2);
    RecordingState recorder;
    state->exportTo(&recorder);
    // The tour was stored first but comes out after the channels and the pattern: the kinds have a
    // fixed order of channels, patterns, tours, settings.
    EXPECT_THAT(recorder.calls, ElementsAre("AddChannel CamA", "AddChannel CamB", "AddPattern Quad",
                                            "AddTour Night 5 0 0", "SetPatternTypeConfig 3x3"));
    EXPECT_EQ(state->channelCount(), 2u);
    EXPECT_EQ(state->patternCount(), 1u);
    EXPECT_EQ(state->tourCount(), 1u);

    const std::unique_ptr<CCTVState> copy = Ravelin_createCCTVState();
    // A store is itself a valid export target, so exporting into an empty one copies it.
    state->exportTo(copy.get());
    RecordingState again;
    copy->exportTo(&again);
    EXPECT_EQ(again.calls, recorder.calls);
    // The recorder's line for a setting leaves out its name and value, so the value 2 has to be
    // checked in the copy directly.
    EXPECT_EQ(copy->GetPatternTypeConfig("3x3", "frame_drop"), 2);
}

TEST_F(CCTVStateTest, AChannelIsFoundByAddressAndSourceNumber) {
    NetworkVideoSourceRec gate = channel("CamA", "10.0.0.1");
    gate.sourceNo = 2;
    state->AddChannel(gate);
    // Address and number must both match. Each of the two misses below changes just one of them.
    EXPECT_EQ(state->findChannelAt("10.0.0.1", 2)->sourceId, "CamA");
    EXPECT_EQ(state->findChannelAt("10.0.0.1", 1), nullptr);
    EXPECT_EQ(state->findChannelAt("10.0.0.2", 2), nullptr);
}

TEST_F(CCTVStateTest, PatternTypeSettingsAreKeptPerPair) {
    // A pair that was never set reads as 0, so callers cannot tell it from a stored 0.
    EXPECT_EQ(state->GetPatternTypeConfig("Quad", "ThrowBFrame"), 0);

    state->SetPatternTypeConfig("Quad", "ThrowBFrame", 2);
    state->SetPatternTypeConfig("Quad", "ThrowBFrame", 3);
    state->SetPatternTypeConfig("Nine", "ThrowBFrame", 7);
    state->SetPatternTypeConfig("Quad", "Other", 8);

    EXPECT_EQ(state->GetPatternTypeConfig("Quad", "ThrowBFrame"), 3);
    EXPECT_EQ(state->GetPatternTypeConfig("Nine", "ThrowBFrame"), 7);
    EXPECT_EQ(state->GetPatternTypeConfig("Quad", "Other"), 8);
    // Nine and Other have each been used, but not together, so this catches a lookup that matches
    // on only one half of the pair.
    EXPECT_EQ(state->GetPatternTypeConfig("Nine", "Other"), 0);
}

} // namespace
} // namespace kx
