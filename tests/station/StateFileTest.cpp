// The station's state file: every part of the state round trips byte for
// byte, and a damaged file is refused with the line and the reason.
#include "station/StateFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "station/StationReport.h"

namespace kx::station {
namespace {

// Fills a station state, writes it as text or to disk, loads it into a fresh state and compares
// the two through persisted(), which turns a state into one string. The refusal tests damage that
// text and expect a StateFileError; the tests on disk add the missing file, the permissions and
// the fallback to the previous file. Calls that take the time get this fixed value, so the strings
// compared do not depend on when the test runs.
constexpr double kNow = 1'700'000'000;

// Only the id and the label vary. The password is the same for all, and the round trip test looks
// for it by value.
NetworkVideoSourceRec camera(const std::string& id, const std::string& label) {
    NetworkVideoSourceRec rec;
    rec.sourceId = id;
    rec.address = "127.0.0.9";
    rec.livePort = 554;
    rec.playbackPort = 8554;
    rec.cmdPort = 9000;
    rec.userName = "viewer";
    rec.password = "cam-pass-9";
    rec.label = label;
    rec.sourceNo = 3;
    return rec;
}

// One of everything a station keeps, with texts that are no ASCII.
StationState fullState() {
    StationState state;
    // The quotes and the backslash need escaping in the file, and the bytes above 0x7f must come
    // back unchanged.
    state.addChannel(camera("CamA", "\xa4\xa4\xa4\xe5 \"gate\" \\"));
    // CamB is never added as a channel, nor Single as a pattern, so names with nothing behind them
    // have to survive loading too.
    state.addPattern({"Quad", "2x2", ":q:", {"CamA", "CamB"}});
    state.addTour({"Night", 5, -1, {"Quad", "Single"}});
    state.setPatternTypeConfig("3x3", "frame_drop", 2);
    state.setConfigInt("volume", -7);
    state.setActiveLayoutPattern("VidframeMain", "3x3", "");
    state.setLayoutSource("VidframeMain", camera("D4", "Door"));
    state.doPlayCmd("VidframeMain", "D4", "Pause", kNow);
    // The empty text stands between two filled ones, so dropping it would shift "c" into its
    // place.
    state.playSeek("VidframeMain", "D4", {{1700000000, 250}, "Backward", "a", "", "c"}, kNow);
    state.doPlayCmd("VidframeMain", "D2", "Live", kNow); // a mode with no source
    state.removeLayoutSource("VidframeMain", "D9");
    // Night has to be added before this: a file that switches to a tour never added is refused, as
    // the Ghost case below shows.
    state.switchTour("VidframeMain", "Night", kNow);
    state.setActiveLayoutPattern("Second", "1x1", "");
    return state;
}

// Everything but the subscriptions, which belong to connections, and the
// play clocks and tour steps, which run from the load on.
std::string persisted(const StationState& state) {
    // parseStateFile takes no time, so a loaded state cannot repeat the clocks started at kNow;
    // they are erased from the report before comparing.
    nlohmann::json report = stationReport(state, {}, LoginFields::Masked, kNow);
    for (auto& [name, set] : report["patternSets"].items()) {
        set.erase("subscriptions");
        set.erase("tour");
        for (auto& [position, held] : set["positions"].items())
            held.erase("play");
    }
    // Both halves are needed. A part that composing leaves out would be missing from both file
    // texts alike, but the report still shows it; a changed password is masked in the report, but
    // shows in the file text.
    return reportLine(report) + composeStateFile(state); // the latter keeps passwords
}

TEST(StateFile, EveryPartOfTheStateRoundTrips) {
    const StationState original = fullState();
    const std::string text = composeStateFile(original);
    StationState loaded;
    parseStateFile(text, loaded);
    EXPECT_EQ(persisted(loaded), persisted(original));
    EXPECT_EQ(loaded.catalogue().getChannel("CamA")->label, "\xa4\xa4\xa4\xe5 \"gate\" \\");
    EXPECT_EQ(loaded.patternSets().at("VidframeMain").positions.at("D4").source->password,
              "cam-pass-9");

    // A state with nothing in it still composes to a file that loads, whereas a text of no bytes
    // is refused in the next test.
    StationState empty;
    StationState fromEmpty;
    parseStateFile(composeStateFile(empty), fromEmpty);
    EXPECT_TRUE(fromEmpty.patternSets().empty());
}

TEST(StateFile, DamagedFilesAreRefusedWithTheLineAndWhy) {
    const std::string good = composeStateFile(fullState());
    const std::string header = "@vidframe-state 1\n";
    const struct {
        std::string text;
        const char* named;
        const char* why;
    } cases[] = {
        {"", "empty", "an empty file"},
        {"{\"patternSets\": {}}\n", "line 1: not a station state file", "some other file"},
        {good.substr(0, good.size() / 2), "line", "cut short in the middle of a line"},
        {good.substr(0, good.rfind("@end")), "before its end line", "cut short before the end"},
        {header + "vf:SetConfigInt \"volume\" 1\n@end 2\n", "line 3: the end line",
         "a wrong count"},
        {header + "vf:SetConfigInt \"volume\" \"x\"\n@end 1\n",
         "line 2:", "a token of the wrong kind"},
        {header + "vf:SetConfigInt \"volume\" 1 2\n@end 1\n", "line 2:", "a token too many"},
        {header + "vf:NoSuchCommand\n@end 1\n", "line 2: unknown command", "an unknown command"},
        {header + "vf:SwitchTour \"V\" \"Ghost\"\n@end 1\n", "no tour 'Ghost'",
         "a tour never added"},
        {header + "vf:DoPlayCmd \"V\" \"D99\" \"Live\"\n@end 1\n", "no position 'D99'",
         "no such position"},
        {header + "vf:SetEvent \"V\" \"LayoutChange\" \"c\"\n@end 1\n", "does not belong",
         "a subscription"},
        {good + "vf:SetConfigInt \"volume\" 1\n", "after the end line", "text after the end"},
        {header + "vf:SetConfigInt \"volume\" 1\n@end 1 sha256:" + std::string(64, '0') + "\n",
         "line 3: the digest does not match", "a digest of other lines"},
        {header + "vf:SetConfigInt \"volume\" 1\n@end 1 sha256:00\n",
         "line 3: the end line's digest", "a digest cut short"},
        {header + "vf:SetLayoutSource \"V\" \"D1\" \"a\" 70000 0 0 \"\" \"\" \"\" 1 \"\" \"\" "
                  "\"\"\n@end 1\n",
         "line 2: SetLayoutSource: livePort 70000 is not a port", "a port out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new state for each case, so nothing read before a refusal can reach the next one.
        StationState state;
        try {
            parseStateFile(c.text, state);
            ADD_FAILURE() << "loaded";
        } catch (const StateFileError& error) {
            // Only a part of the message is compared: the line number, the reason or both, as the
            // case gives it.
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
}

TEST(StateFile, AnyByteChangedIsRefusedAndFilesWithoutADigestStillLoad) {
    const std::string good = composeStateFile(fullState());
    // Without a digest, rfind below would find nothing and the undigested text would be the whole
    // file with one more newline.
    ASSERT_NE(good.find(" sha256:"), std::string::npos);
    // Each mask flips one bit: 0x01 turns '2' into '3', 0x20 changes the case of a letter, and
    // 0x80 takes an ASCII byte out of ASCII. The loop covers the header, the end line and the
    // digest itself as well as the commands.
    for (const unsigned char flip : {0x01, 0x20, 0x80}) {
        for (size_t at = 0; at < good.size(); ++at) {
            std::string damaged = good;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            StationState state;
            EXPECT_THROW(parseStateFile(damaged, state), StateFileError)
                << "byte " << at << " ^ " << int{flip};
        }
    }
    // As stations wrote them before the digest: "@end <count>".
    std::string undigested = good.substr(0, good.rfind(" sha256:")) + "\n";
    StationState loaded;
    parseStateFile(undigested, loaded);
    EXPECT_EQ(persisted(loaded), persisted(fullState()));
}

// Gives each test a folder of its own with no state file in it yet. Files that saving puts beside
// the state file land there too and go with the folder.
class StateFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // An array rather than a pointer to a literal, because mkdtemp writes the name it chose
        // over the X's.
        char pattern[] = "/tmp/sd-state-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/station.state";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
    std::string path_;
};

TEST_F(StateFileOnDisk, SavedFileLoadsAndOnlyTheOwnerReadsIt) {
    StationState none;
    EXPECT_FALSE(loadStateFile(path_, none)) << "no file yet: a first start";
    saveStateFile(path_, fullState());
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
    const auto permissions = std::filesystem::status(path_).permissions();
    // Exactly read and write for the owner, 0600: the file holds the camera passwords in full.
    EXPECT_EQ(permissions & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    StationState loaded;
    ASSERT_TRUE(loadStateFile(path_, loaded));
    EXPECT_EQ(persisted(loaded), persisted(fullState()));
}

// Follows volume through two saves: 1 is written, then 2 replaces it and the file with 1 becomes
// the previous one. Once the current file is damaged, loading falls back to 1, so the change to 2
// is lost but the station still has a state.
TEST_F(StateFileOnDisk, EachSaveKeepsTheFileItReplacesAndThatOneIsTheFallback) {
    StationState first;
    first.setConfigInt("volume", 1);
    StationState second;
    second.setConfigInt("volume", 2);
    EXPECT_EQ(saveStateFile(path_, first), "");
    EXPECT_FALSE(std::filesystem::exists(previousStateFile(path_))) << "nothing to keep yet";
    EXPECT_EQ(saveStateFile(path_, second), "");
    StationState previous;
    ASSERT_TRUE(loadStateFile(previousStateFile(path_), previous));
    EXPECT_EQ(previous.configInts().at("volume"), 1);

    // Appending leaves the digested lines intact; the refusal comes from the text after the end
    // line.
    std::ofstream(path_, std::ios::app) << "damage\n";
    StationState fallen;
    const LoadedState loaded = loadStateFileOrPrevious(path_, fallen);
    EXPECT_EQ(loaded.from, LoadedState::From::Previous);
    EXPECT_NE(loaded.refusal.find("after the end line"), std::string::npos) << loaded.refusal;
    EXPECT_EQ(fallen.configInts().at("volume"), 1);
    // Replacing the damaged file keeps the good one.
    EXPECT_EQ(saveStateFile(path_, fallen, KeepPrevious::No), "");
    // Had the save kept the file it replaced, the damaged one would now be here and would not
    // load.
    ASSERT_TRUE(loadStateFile(previousStateFile(path_), previous));
    EXPECT_EQ(previous.configInts().at("volume"), 1);

    std::ofstream(previousStateFile(path_)) << "not a state file\n";
    std::ofstream(path_) << "not one either\n";
    // With both files damaged the load throws instead of passing for a first start with an empty
    // state.
    EXPECT_THROW(loadStateFileOrPrevious(path_, fallen), StateFileError);
}

TEST_F(StateFileOnDisk, AFileThatDoesNotLoadIsNamedAndLeftAsItIs) {
    // Ends in the middle of a command, with neither arguments nor an end line.
    std::ofstream(path_) << "@vidframe-state 1\nvf:SetConfigInt";
    StationState state;
    try {
        loadStateFile(path_, state);
        ADD_FAILURE() << "loaded";
    } catch (const StateFileError& error) {
        EXPECT_NE(std::string(error.what()).find(path_), std::string::npos) << error.what();
    }
    // A folder at the path is not the same as no file: it must throw, not return false as on a
    // first start.
    std::filesystem::create_directory(folder_ + "/a-folder");
    EXPECT_THROW(loadStateFile(folder_ + "/a-folder", state), StateFileError);
}

} // namespace
} // namespace kx::station
