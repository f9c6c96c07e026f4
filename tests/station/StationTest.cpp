// Stations over loopback: the link handshake and its refusals, layout
// reports to several pads, bad input dropping only the pad that sent it with
// nothing of it applied, the state report, and a pin riding out a restart.
#include "station/Station.h"
#include "station/StateFile.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../net/LoopTestSupport.h"
#include "net/OutboundPin.h"
#include "net/PinSink.h"
#include "support/Scrape.h"

namespace kx::station {
namespace {

using namespace std::chrono_literals;
using test::RawClient;
using test::runUntil;

// start() gives this token to the station, but kOpen and the @state, @watch and @media lines below
// spell it out as raw text, so a change here must be made there too.
constexpr const char* kToken = "station-token-7";
// The texts are the endpoint, the token, an argument left empty in these tests, and the pad's
// name, also empty here.
constexpr const char* kOpen = R"(@open "PinCtrl" "station-token-7" "" "")";
// The last text is a cookie: the station sends it back at the end of each vf:OnDisplayEvent, which
// lets a test tell whose subscription a report answers.
constexpr const char* kSubscribe =
    R"(vf:SetEvent "VidframeMain" "LayoutChange" "Gate.LayoutChange")";
// The report and watcher tests search the output and the log for this password, so it must stay a
// text that nothing else in those lines contains.
constexpr const char* kCameraD4 =
    R"(vf:SetLayoutSource "VidframeMain" "D4" "10.0.0.9" 554 8554 9000 "viewer" "cam-pass-9" "Gate camera" 3 "high" "tcp" "")";

// Station and clients share one io_context and the fixture starts no thread, so tests wait through
// runUntil, readLine or sync before they look at the station's state directly.
class StationTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which clients then ask for with station->port().
    // Tests needing other options put a new station in place of this one.
    StationTest() { start(0); }

    // The new station is built before the assignment destroys the old one, so for a moment both
    // exist. That works with port 0; with a fixed port the caller must reset station first, as the
    // restart test does.
    void start(uint16_t port, StationLimits limits = {}) {
        StationOptions options;
        options.stateLimits = limits;
        options.listen = {"127.0.0.1", port};
        options.token = kToken;
        // The bad input test sends a text of 5000 characters to go over this limit.
        options.limits.maxLineLength = 4096;
        // This is the time a client has to send its first line. It is short so that the silent
        // case of the refusal test ends soon.
        options.openTimeout = 300ms;
        station = std::make_unique<Station>(io, std::move(options));
    }

    // A pad past the handshake.
    std::unique_ptr<RawClient> linkedPad() {
        // The caller owns the pad; letting the pointer go ends the client's side.
        auto pad = std::make_unique<RawClient>(io, station->port());
        pad->writeLine(kOpen);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one. After a failure here the test goes on with a pad
        // that is not linked.
        EXPECT_EQ(pad->readLine(), "@ok");
        return pad;
    }

    // Waits until the station has applied everything the pad sent so far: a
    // subscription is answered only after the lines before it.
    void sync(RawClient& pad) {
        // The subscription is to a set of its own, "Sync", which no test changes, so the answer is
        // 2x2 each time and sets under test gain no subscriber. As the very next line must be this
        // answer, sync also fails if the pad was sent something the test has not read.
        pad.writeLine(R"(vf:SetEvent "Sync" "LayoutChange" "sync")");
        EXPECT_EQ(pad.readLine(), R"(vf:OnDisplayEvent 0 "2x2" "sync")");
    }

    // Members are destroyed in reverse order, so io must stay declared before station, which works
    // on it until its own end.
    boost::asio::io_context io;
    std::unique_ptr<Station> station;
};

TEST_F(StationTest, RefusesLinksItCannotAccept) {
    // An empty first means the client sends nothing and waits for the timeout. A null answer means
    // the exact words are left open and just the "@error " start is checked. The prefix case lacks
    // the last character of the token, so a comparison over the shorter length would let it in.
    const struct {
        std::string first;
        const char* answer;
        const char* why;
    } cases[] = {
        {R"(@open "PinCtrl" "wrong-token" "" "")", R"(@error "bad token")", "a wrong token"},
        {R"(@open "PinCtrl" "" "" "")", R"(@error "bad token")", "no token"},
        {R"(@open "PinCtrl" "station-token-" "" "")", R"(@error "bad token")", "a prefix"},
        {R"(@open "Other" "station-token-7" "" "")", R"(@error "no endpoint 'Other'")",
         "an endpoint it does not have"},
        {kSubscribe, R"(@error "expected @open, got vf:SetEvent")", "a command first"},
        {"@ok", R"(@error "expected @open, got @ok")", "another link line first"},
        {R"(@open "PinCtrl")", nullptr, "@open cut short"},
        {"", R"(@error "no @open in time")", "silence"},
    };
    // Declared outside the loop so that the two token checks at the end cover the log of every
    // case.
    test::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RawClient pad(io, station->port());
        if (!c.first.empty())
            pad.writeLine(c.first);
        // The result is an optional, empty when no line came, so it is asserted before it is
        // dereferenced.
        const auto answer = pad.readLine();
        ASSERT_TRUE(answer);
        // rfind with position 0 can match at the start of the text and nowhere else, so comparing
        // its result with 0 is a test for the prefix.
        if (c.answer != nullptr)
            EXPECT_EQ(*answer, c.answer);
        else
            EXPECT_EQ(answer->rfind("@error ", 0), 0u) << *answer;
        EXPECT_TRUE(pad.waitClosed());
    }
    // A refused link must not count as a pad, neither during its attempt nor after it.
    EXPECT_EQ(station->padCount(), 0u);
    EXPECT_FALSE(log.contains("wrong-token"));
    EXPECT_FALSE(log.contains(kToken));
}

TEST_F(StationTest, LayoutChangeIsAnsweredAtOnceAndAfterEveryChange) {
    auto gate = linkedPad();
    auto front = linkedPad();
    auto back = linkedPad();
    gate->writeLine(kSubscribe);
    // No layout was set for this set yet, and a set without one is reported as 2x2.
    EXPECT_EQ(gate->readLine(), R"(vf:OnDisplayEvent 0 "2x2" "Gate.LayoutChange")");
    front->writeLine(R"(vf:SetEvent "VidframeMain" "LayoutChange" "Front.LayoutChange")");
    EXPECT_EQ(front->readLine(), R"(vf:OnDisplayEvent 0 "2x2" "Front.LayoutChange")");
    // This pad follows another set, so the changes to VidframeMain below must not reach it.
    back->writeLine(R"(vf:SetEvent "OtherSet" "LayoutChange" "Back.LayoutChange")");
    EXPECT_EQ(back->readLine(), R"(vf:OnDisplayEvent 0 "2x2" "Back.LayoutChange")");
    EXPECT_EQ(station->padCount(), 3u);

    // A change by any pad reaches every subscriber of that set, the changer too.
    front->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "")");
    EXPECT_EQ(gate->readLine(), R"(vf:OnDisplayEvent 0 "3x3" "Gate.LayoutChange")");
    EXPECT_EQ(front->readLine(), R"(vf:OnDisplayEvent 0 "3x3" "Front.LayoutChange")");
    // The same type with the skip word changes nothing: the next report is 4x4.
    gate->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" ":skip_when_same_type:")");
    gate->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "4x4" ":skip_when_same_type:")");
    EXPECT_EQ(gate->readLine(), R"(vf:OnDisplayEvent 0 "4x4" "Gate.LayoutChange")");
    EXPECT_EQ(front->readLine(), R"(vf:OnDisplayEvent 0 "4x4" "Front.LayoutChange")");
    // The other set's subscriber heard nothing of it.
    sync(*back);

    // A pad that leaves is no longer reported to; the others are.
    gate->close();
    // The station has to notice the close before the next change is sent, or the report could
    // still count gate among the subscribers.
    ASSERT_TRUE(runUntil(io, [&] { return station->padCount() == 2; }));
    front->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "1x1" "")");
    EXPECT_EQ(front->readLine(), R"(vf:OnDisplayEvent 0 "1x1" "Front.LayoutChange")");
    // Front's subscription is the one left: gate's went with its pad, and back's belongs to
    // OtherSet.
    EXPECT_EQ(station->state().findPatternSet("VidframeMain")->subscriptions.size(), 1u);
}

TEST_F(StationTest, PatternTypeSettingsReachTheOtherSubscribers) {
    // This event takes no set name, and its reports come as vf:SetPatternTypeConfig lines that do
    // not carry the cookie.
    constexpr const char* kFollow = R"(vf:SetEvent "" "PatternTypeConfigChange" "cookie")";
    auto gate = linkedPad();
    auto front = linkedPad();
    auto quiet = linkedPad();
    gate->writeLine(R"(vf:SetPatternTypeConfig "2x2" "frame_drop" 1)");
    // A new subscriber hears what was stored before it came.
    front->writeLine(kFollow);
    EXPECT_EQ(front->readLine(), R"(vf:SetPatternTypeConfig "2x2" "frame_drop" 1)");
    gate->writeLine(kFollow);
    // Gate stored this setting itself and still gets it on subscribing: leaving out the sender
    // applies to later changes, not to the replay of what is stored.
    EXPECT_EQ(gate->readLine(), R"(vf:SetPatternTypeConfig "2x2" "frame_drop" 1)");

    // A later setting reaches every subscriber but the pad that stored it.
    front->writeLine(R"(vf:SetPatternTypeConfig "3x3" "frame_drop" 2)");
    EXPECT_EQ(gate->readLine(), R"(vf:SetPatternTypeConfig "3x3" "frame_drop" 2)");
    // Had front been sent its own setting, sync would read that line in place of its answer and
    // fail. The same check on quiet shows that a pad without a subscription hears nothing.
    sync(*front);
    sync(*quiet);
    EXPECT_EQ(station->state().getPatternTypeConfig("3x3", "frame_drop"), 2);
}

TEST_F(StationTest, BadInputDropsOnlyThatPadAndAppliesNothingOfIt) {
    // Every fault is answered with @error before the close, framing faults too.
    const struct {
        // A std::string, because one case contains a NUL byte that would end a C string early. Its
        // explicit length of 27 counts the NUL and both quotes.
        std::string line;
        const char* why;
    } cases[] = {
        {R"(vf:SetLayoutSource "VidframeMain" "D4" "10.0.0.9" 554 8554 9000 "viewer" "pw" "Cam" "3" "high" "tcp" "")",
         "a text where an integer belongs"},
        {R"(vf:SetLayoutSource "VidframeMain" "D4" "10.0.0.9" 554)", "tokens missing"},
        {R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3)", "an unterminated text"},
        {R"(vf:SetActiveLayoutPattern "VidframeMain" "\q" "")", "a bad escape"},
        {R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "" "extra")", "a token too many"},
        {R"(vf:StopTour "VidframeMain" 7)", "an integer after the last argument"},
        {R"(vf:NoSuchCommand "VidframeMain")", "an unknown command"},
        {R"(sd:SetActiveLayoutPattern "VidframeMain" "3x3" "")", "another protocol"},
        {R"(@open "PinCtrl" "station-token-7" "" "")", "a link line after the handshake"},
        {"vf:SetActiveLayoutPattern \"VidframeMain\" \"3x3\" \"\x01\"", "a control byte"},
        {std::string("vf:StopTour \"Vidframe\0Main\"", 27), "a NUL byte"},
        {"vf:StopTour \"\xff\"", "a byte above 0x7e"},
        {"vf:X \"" + std::string(5000, 'a') + "\"", "a line over the limit"},
    };
    // Stays linked through all the cases, to show that each fault closes just the link it came
    // from.
    auto other = linkedPad();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new capture for each case, so that an ERROR logged for an earlier one cannot satisfy
        // the check below.
        test::LogCapture log;
        auto bad = linkedPad();
        bad->writeLine(c.line);
        // Sent behind the faulty line to show that the station stops reading at the fault. If it
        // were applied, the set's layout would be 4x4 in the check at the end of the loop.
        bad->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "4x4" "")"); // never applied
        const auto answer = bad->readLine();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->rfind("@error ", 0), 0u) << *answer;
        EXPECT_TRUE(bad->waitClosed());
        EXPECT_TRUE(log.contains("ERROR"));
        // Nothing of it applied, and the other pad carries on.
        sync(*other);
        // The set may not exist at all, since no valid command has named it. If it does exist, it
        // must still have its default layout and no positions.
        const PatternSetState* set = station->state().findPatternSet("VidframeMain");
        EXPECT_TRUE(set == nullptr || (set->layoutType == "2x2" && set->positions.empty()));
    }
    EXPECT_EQ(station->padCount(), 1u);
}

// Uses no fixture, since the stations here need options without a token.
TEST(StationAccess, BeyondLoopbackOnlyWithAToken) {
    boost::asio::io_context io;
    test::LogCapture log;
    StationOptions open;
    open.listen = {"0.0.0.0", 0};
    // The refusal comes as an exception from the constructor, so ADD_FAILURE is reached just when
    // the station was wrongly built.
    try {
        Station station(io, open);
        ADD_FAILURE() << "a station without a token listened on 0.0.0.0";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("token"), std::string::npos) << error.what();
    }
    StationOptions local;
    local.listen = {"127.0.0.1", 0};
    Station station(io, local);
    // On loopback a station without a token does start, but it says so in the log.
    EXPECT_TRUE(log.contains("no token"));
}

TEST_F(StationTest, AStrangerMaySendOneShortLineOnly) {
    RawClient stranger(io, station->port());
    // The text has no newline, so the refusal must come while the line is still unfinished. Its
    // length of a little over 2000 lies between the 1024 named in the answer and the fixture's
    // 4096, which shows that a client not yet linked has a lower limit of its own.
    stranger.write("@open \"PinCtrl\" \"" + std::string(2000, 'x'));
    const auto answer = stranger.readLine();
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find("limit of 1024"), std::string::npos) << *answer;
    EXPECT_TRUE(stranger.waitClosed());
}

TEST(StationStateSaving, ChangesOfAMomentGoInOneWriteAndAPendingOneAtTheEnd) {
    // The process id keeps test runs on one machine out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sd-station-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "state").string();
    boost::asio::io_context io;
    test::LogCapture log;
    {
        StationOptions options;
        options.listen = {"127.0.0.1", 0};
        options.token = kToken;
        options.stateFile = file;
        options.saveDelay = 500ms; // far longer than the burst takes
        Station station(io, options);
        RawClient pad(io, station.port());
        pad.writeLine(kOpen);
        ASSERT_EQ(pad.readLine(), "@ok");
        // The 300 commands are joined and sent with one write, so that they arrive well within the
        // save delay.
        std::string burst;
        for (int step = 1; step <= 300; ++step)
            burst += "vf:PlaySeek \"VidframeMain\" \"D1\" " + std::to_string(step) +
                     " 0 \"Absolute\" \"\" \"\" \"\"\n";
        pad.write(burst);
        // The log line of the save gives the number of changes it holds: 300 seeks, one save.
        ASSERT_TRUE(runUntil(io, [&] { return log.contains("(300 changes)"); }))
            << "300 seeks in one write";
        // This change comes after the first save and starts a new delay of 500ms. The wait below
        // ends as soon as the change is applied, so its save is still pending when the block ends.
        pad.writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "")");
        ASSERT_TRUE(runUntil(io, [&] {
            const PatternSetState* set = station.state().findPatternSet("VidframeMain");
            return set != nullptr && set->layoutType == "3x3";
        }));
    } // the station goes before its save is due, and writes it on the way out
    StationState loaded;
    ASSERT_TRUE(loadStateFile(file, loaded));
    const PatternSetState* set = loaded.findPatternSet("VidframeMain");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->layoutType, "3x3");
    // The seek went out with the first save and the layout with the second. Finding both shows
    // that a write holds the whole state, not just the latest changes; 300 is the last step of the
    // burst.
    EXPECT_EQ(set->positions.at("D1").lastSeek->time.seconds, 300u);
    std::filesystem::remove_all(folder);
}

TEST_F(StationTest, BlankLinesAreNoCommand) {
    auto pad = linkedPad();
    // An empty line, one of spaces ending in CR LF, and one with a tab. Were any of them taken for
    // a command, the pad would be dropped as for other bad input and the sync below would fail.
    pad->write("\n   \r\n\t\n");
    pad->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "")");
    sync(*pad);
    ASSERT_NE(station->state().findPatternSet("VidframeMain"), nullptr);
    EXPECT_EQ(station->state().findPatternSet("VidframeMain")->layoutType, "3x3");
    EXPECT_EQ(station->padCount(), 1u);
}

TEST_F(StationTest, APadLeavingMidLineLeavesNoTrace) {
    {
        auto pad = linkedPad();
        // write adds no newline, so the station gets the start of a command and then the end of
        // the connection.
        pad->write(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3")");
        pad->close();
    }
    auto next = linkedPad();
    sync(*next);
    const PatternSetState* set = station->state().findPatternSet("VidframeMain");
    EXPECT_TRUE(set == nullptr || set->layoutType != "4x4");
}

TEST_F(StationTest, ReportsItsStateWithoutPasswords) {
    // Started before the first command, so the password check at the end covers the log of the
    // line that carried it.
    test::LogCapture log;
    auto pad = linkedPad();
    pad->writeLine(kCameraD4);
    pad->writeLine(R"(vf:DoPlayCmd "VidframeMain" "D4" "Pause")");
    pad->writeLine(R"(vf:PlaySeek "VidframeMain" "D4" 300 0 "Backward" "" "" "")");
    pad->writeLine(R"(vf:AddPattern "Quad" "2x2" "" 0)");
    pad->writeLine(R"(vf:AddTour "Night" 5 0 2 "Quad" "Single")");
    // The tour starts with Quad, a 2x2 pattern that lists no channels, so the report shows 2x2
    // while D4 keeps its source. The tour's 5 seconds a step leave the test time to finish before
    // the second one.
    pad->writeLine(R"(vf:SwitchTour "VidframeMain" "Night")");
    pad->writeLine(R"(vf:SetPatternTypeConfig "3x3" "frame_drop" 2)");
    pad->writeLine(R"(vf:RemoveLayoutSource "VidframeMain" "D99")"); // no such position: ignored
    // The pads' texts are big5: "\u5927\u9580" (a gate) as 0xa4 0x6a 0xaa 0xf9.
    pad->writeLine(
        R"(vf:SetLayoutSource "\xa4j\xaa\xf9" "D1" "127.0.0.12" 0 0 0 "" "" "\xa4j\xaa\xf9" 2 "" "" "")");
    // The requests below come over other connections, so the pad's commands must be applied before
    // they are sent.
    sync(*pad);

    // @state is a first line in place of @open: the client is answered once and closed, and never
    // becomes a pad.
    RawClient anonymous(io, station->port());
    anonymous.writeLine("@state");
    EXPECT_EQ(anonymous.readLine(), R"(@error "bad token")");

    RawClient asker(io, station->port());
    asker.writeLine(R"(@state "station-token-7")");
    const auto line = asker.readLine();
    ASSERT_TRUE(line);
    EXPECT_TRUE(asker.waitClosed());
    const auto report = nlohmann::json::parse(*line);
    const auto& set = report["patternSets"]["VidframeMain"];
    EXPECT_EQ(set["layoutType"], "2x2");
    EXPECT_EQ(set["runningTour"], "Night");
    EXPECT_EQ(set["positions"]["D4"]["source"]["label"], "Gate camera");
    // The field stays in the report with its value masked, so a reader can see that a password is
    // set.
    EXPECT_EQ(set["positions"]["D4"]["source"]["password"], "***");
    EXPECT_EQ(set["positions"]["D4"]["playMode"], "Pause");
    EXPECT_EQ(set["positions"]["D4"]["lastSeek"]["seconds"], 300);
    EXPECT_EQ(set["positions"]["D4"]["lastSeek"]["mode"], "Backward");
    // Two plain strings in braces make a JSON array here; nlohmann makes an object only from a
    // list of pairs that start with a string.
    EXPECT_EQ(report["tours"]["Night"]["items"], (nlohmann::json{"Quad", "Single"}));
    EXPECT_EQ(report["patternTypeConfig"]["3x3"]["frame_drop"], 2);
    // Just the linked pad counts, not the client asking for the report.
    EXPECT_EQ(report["pads"], 1);
    EXPECT_EQ(report["patternSets"]["\u5927\u9580"]["positions"]["D1"]["source"]["label"],
              "\u5927\u9580")
        << "JSON's texts are UTF-8";
    EXPECT_EQ(line->find("cam-pass-9"), std::string::npos);
    EXPECT_FALSE(log.contains("cam-pass-9"));
    EXPECT_TRUE(log.contains("RemoveLayoutSource: no position 'D99'"));
}

TEST_F(StationTest, RunsATourAndReportsTheLayoutOfEachStep) {
    auto pad = linkedPad();
    pad->writeLine(kSubscribe);
    EXPECT_EQ(pad->readLine(), R"(vf:OnDisplayEvent 0 "2x2" "Gate.LayoutChange")");
    pad->writeLine(
        R"(vf:AddChannel "CamA" "127.0.0.11" 554 8554 80 "" "" "Entrance" 1 "Best" "" "")");
    pad->writeLine(R"(vf:AddPattern "Single" "1x1" "" 1 "CamA")");
    // CamGone is never defined, which leaves the second position of this pattern without a source.
    pad->writeLine(R"(vf:AddPattern "Quad" "2x2" "" 2 "CamA" "CamGone")");
    // One second a step, then the number of names and the names themselves. "Nope" is no defined
    // pattern.
    pad->writeLine(R"(vf:AddTour "Rounds" 1 0 3 "Single" "Nope" "Quad")");
    test::LogCapture log;
    pad->writeLine(R"(vf:SwitchTour "VidframeMain" "Rounds")");
    // The first step at once, the next a second later.
    EXPECT_EQ(pad->readLine(), R"(vf:OnDisplayEvent 0 "1x1" "Gate.LayoutChange")");
    // The wait of 3s leaves room for the one-second step on a slow machine.
    EXPECT_EQ(pad->readLine(3s), R"(vf:OnDisplayEvent 0 "2x2" "Gate.LayoutChange")");
    const PatternSetState& set = *station->state().findPatternSet("VidframeMain");
    // Steps count from 0 and the unknown "Nope" takes none, so Quad, third in the AddTour line, is
    // step 1.
    EXPECT_EQ(set.tour.step, 1u);
    EXPECT_EQ(set.positions.at("D1").source->label, "Entrance");
    // The position exists, as at() would throw otherwise, but it has no source because its channel
    // is unknown.
    EXPECT_FALSE(set.positions.at("D2").source);
    EXPECT_TRUE(log.contains("names no pattern 'Nope'"));
    pad->writeLine(R"(vf:StopTour "VidframeMain")");
    sync(*pad);
    EXPECT_EQ(set.runningTour, "");
}

TEST_F(StationTest, RefusesDefinitionsPastItsLimitsAndStoresNothingOfThem) {
    // Replaces the fixture's station before any pad is linked to it, as a pad of the old one would
    // lose its link.
    start(0, {.channels = 2, .patterns = 1, .tours = 1});
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {R"(vf:AddChannel "CamC" "127.0.0.13" 554 8554 80 "" "" "" 3 "" "" "")", "a third channel"},
        {R"(vf:AddPattern "Pair" "1x1" "" 0)", "a second pattern"},
        {R"(vf:AddTour "Day" 5 0 0)", "a second tour"},
    };
    auto pad = linkedPad();
    pad->writeLine(R"(vf:AddChannel "CamA" "127.0.0.11" 554 8554 80 "" "" "" 1 "" "" "")");
    pad->writeLine(R"(vf:AddChannel "CamB" "127.0.0.12" 554 8554 80 "" "" "" 2 "" "" "")");
    // CamA exists already, so this replaces it and does not count as a third channel, though the
    // limit of 2 is reached. The address ending in 21 is checked below.
    pad->writeLine(R"(vf:AddChannel "CamA" "127.0.0.21" 554 8554 80 "" "" "" 1 "" "" "")");
    pad->writeLine(R"(vf:AddPattern "Quad" "2x2" "" 0)");
    pad->writeLine(R"(vf:AddTour "Night" 5 0 0)");
    sync(*pad);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A refused definition closes the link, so each case needs a pad of its own.
        auto other = linkedPad();
        other->writeLine(c.line);
        const auto answer = other->readLine();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->rfind("@error \"Add", 0), 0u) << *answer;
        EXPECT_NE(answer->find("already"), std::string::npos) << *answer;
        EXPECT_TRUE(other->waitClosed());
    }
    const CCTVState& catalogue = station->state().catalogue();
    EXPECT_EQ(catalogue.channelCount(), 2u);
    EXPECT_EQ(catalogue.getChannel("CamA")->address, "127.0.0.21");
    EXPECT_EQ(catalogue.patternCount(), 1u);
    EXPECT_EQ(catalogue.tourCount(), 1u);
}

TEST_F(StationTest, NamesALinkedPadByItsOpen) {
    RawClient pad(io, station->port());
    pad.writeLine(R"(@open "PinCtrl" "station-token-7" "" "Pad1")");
    EXPECT_EQ(pad.readLine(), "@ok");
    // Waits for the entry, so the test does not depend on whether the pad is listed before or
    // after its @ok is sent.
    ASSERT_TRUE(runUntil(io, [&] { return station->linkedPads().size() == 1; }));
    EXPECT_EQ(station->linkedPads()[0].name, "Pad1");
}

TEST_F(StationTest, MediaViewersNeedTheTokenAndSendOnlyShowLines) {
    RawClient anonymous(io, station->port());
    anonymous.writeLine("@media");
    EXPECT_EQ(anonymous.readLine(), R"(@error "bad token")");

    // A station without video sends no media, and keeps a viewer that shows.
    RawClient viewer(io, station->port());
    viewer.writeLine(R"(@media "station-token-7")");
    // Each entry of positions is a pair of pattern set and position.
    viewer.writeLine(R"({"type":"show","positions":[["VidframeMain","D1"]]})");
    // Silence is the expected result: neither media nor an @error. Together with the next check
    // the viewer stays for 400ms, past the 300ms openTimeout, so that deadline no longer applies
    // to it.
    EXPECT_FALSE(viewer.readLine(300ms));
    EXPECT_FALSE(viewer.waitClosed(100ms));

    // A line that is no show message is a fault of the viewer.
    viewer.writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "4x4" "")");
    const auto refused = viewer.readLine();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rfind("@error", 0), 0u) << *refused;
    EXPECT_TRUE(viewer.waitClosed());
    // The command was valid for a pad, so this shows that it was refused for coming from a viewer
    // and not applied.
    const PatternSetState* set = station->state().findPatternSet("VidframeMain");
    EXPECT_TRUE(set == nullptr || set->layoutType != "4x4");
}

TEST_F(StationTest, WatchersGetTheReportAtOnceAndAfterEachChange) {
    RawClient anonymous(io, station->port());
    anonymous.writeLine("@watch");
    EXPECT_EQ(anonymous.readLine(), R"(@error "bad token")");
    // The token is right here, so the refusal is due to the extra text alone.
    RawClient greedy(io, station->port());
    greedy.writeLine(R"(@watch "station-token-7" "more")");
    EXPECT_EQ(greedy.readLine(), R"(@error "@watch takes at most the token")");

    RawClient watcher(io, station->port());
    watcher.writeLine(R"(@watch "station-token-7")");
    const auto first = watcher.readLine();
    ASSERT_TRUE(first);
    // A watcher is not counted as a pad.
    EXPECT_EQ(nlohmann::json::parse(*first)["pads"], 0);
    // A watcher's own lines are no commands.
    watcher.writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "4x4" "")");

    auto pad = linkedPad();
    pad->writeLine(kCameraD4);
    for (const char* layout : {"1x1", "3x3", "2x2", "3x3"})
        pad->writeLine(std::string(R"(vf:SetActiveLayoutPattern "VidframeMain" ")") + layout +
                       "\" \"\"");
    sync(*pad);
    // Changes coming faster than the reports are told together: the last
    // report holds them all, and no more follow once the station is still.
    nlohmann::json last;
    int reports = 0;
    // Ends at the first 600ms without a report, which is taken to mean that the station is still.
    while (const auto line = watcher.readLine(600ms)) {
        last = nlohmann::json::parse(*line);
        ++reports;
    }
    ASSERT_GT(reports, 0);
    // The pad's link, the camera and four layouts already make six changes, so fewer than six
    // reports means that some were told together.
    EXPECT_LT(reports, 6) << "every change sent a report of its own";
    const auto& set = last["patternSets"]["VidframeMain"];
    EXPECT_EQ(set["layoutType"], "3x3");
    EXPECT_EQ(set["positions"]["D4"]["source"]["password"], "***");
    EXPECT_EQ(last["pads"], 1);
    EXPECT_EQ(last.dump().find("cam-pass-9"), std::string::npos);

    pad->close();
    std::optional<std::string> gone;
    // Reports from before the close may come first, so this reads on until one shows no pads. If
    // none comes in time, gone is empty and the check below fails.
    do
        gone = watcher.readLine();
    while (gone && nlohmann::json::parse(*gone)["pads"] != 0);
    EXPECT_TRUE(gone) << "a pad going away was not told";
}

TEST_F(StationTest, TellsWatchersOfChangesAndOfPadsComingAndGoing) {
    int bursts = 0;
    // The result is held to the end of the test. It is declared after bursts, which the callback
    // writes to, so it is destroyed before it.
    const auto watching = station->watch([&] { ++bursts; });
    auto pad = linkedPad();
    ASSERT_TRUE(runUntil(io, [&] { return station->linkedPads().size() == 1; }));
    EXPECT_TRUE(runUntil(io, [&] { return bursts >= 1; })) << "a pad linking was not told";

    const int before = bursts;
    const uint64_t revision = station->revision();
    pad->writeLine(kCameraD4);
    pad->writeLine(R"(vf:PlaySeek "VidframeMain" "D4" 300 0 "Backward" "" "" "")");
    sync(*pad);
    // The test asks for more calls, not for an exact number, since several changes may be told in
    // one call.
    EXPECT_GT(bursts, before);
    EXPECT_GT(station->revision(), revision);
    const auto report = station->report(LoginFields::Omitted);
    const auto& source = report["patternSets"]["VidframeMain"]["positions"]["D4"]["source"];
    EXPECT_EQ(source["label"], "Gate camera");
    // With Omitted the login fields are missing altogether, while the reports sent to clients keep
    // the password as "***".
    EXPECT_FALSE(source.contains("userName"));
    EXPECT_EQ(report["linkedPads"][0]["peer"], station->linkedPads()[0].peer);

    const int linked = bursts;
    pad->close();
    // Both conditions are needed: the pad must be off the list and the callback must have run
    // since linked was noted.
    EXPECT_TRUE(runUntil(io, [&] { return station->linkedPads().empty() && bursts > linked; }))
        << "a pad leaving was not told";
}

TEST_F(StationTest, APinRidesOutARestartOfTheStation) {
    test::CountingSink sink;
    // Short retry delays let the pin try several times while the station is down and find the new
    // one soon after.
    net::OutboundPin pin(io, "Outbound.Gate",
                         {.firstRetryDelay = 10ms,
                          .maxRetryDelay = 50ms,
                          .attemptTimeout = 500ms,
                          .limits = {},
                          .trust = nullptr});
    pin.setSink(&sink);
    CmdHost address;
    address.pinName = "Outbound.Gate";
    address.host = "127.0.0.1";
    address.port = station->port();
    address.remoteEndpoint = "PinCtrl";
    address.remoteArg1 = kToken;
    ASSERT_TRUE(pin.point(address));
    ASSERT_TRUE(runUntil(io, [&] { return sink.connected == 1; }));
    pin.send(kSubscribe);
    ASSERT_TRUE(runUntil(io, [&] { return sink.lines.size() == 1; }));

    // The port is read while the old station still exists. The new one must listen on the same
    // port, because the pin is not pointed again.
    const uint16_t port = station->port();
    // The old station must be gone before start(port), or it would still hold the port.
    station.reset();
    ASSERT_TRUE(runUntil(io, [&] { return sink.disconnected == 1; }));
    test::runFor(io, 50ms); // attempts fail while it is down
    start(port);
    ASSERT_TRUE(runUntil(io, [&] { return sink.connected == 2; }));
    // A new station knows nothing of the old subscription; the pad subscribes again.
    pin.send(kSubscribe);
    ASSERT_TRUE(runUntil(io, [&] { return sink.lines.size() == 2; }));
    // lines[0] is the report from the first station; this one answers the second subscription.
    EXPECT_EQ(sink.lines[1], R"(vf:OnDisplayEvent 0 "2x2" "Gate.LayoutChange")");
}

TEST_F(StationTest, CountsTheWritesOfItsStateFileAndTheirFailures) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("sd-station-metrics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    StationOptions options;
    options.listen = {"127.0.0.1", 0};
    options.token = kToken;
    options.stateFile = (dir / "state").string();
    options.saveDelay = 10ms;
    // Takes the place of the fixture's station, which has no state file.
    station = std::make_unique<Station>(io, std::move(options));
    StationMetrics& metrics = station->metrics();
    auto pad = linkedPad();
    pad->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "")");
    sync(*pad);
    ASSERT_TRUE(runUntil(io, [&] { return metrics.stateWrites().Value() == 1; }));
    // Its folder gone, the next save fails; the station serves on.
    std::filesystem::remove_all(dir);
    test::LogCapture log;
    pad->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "4x4" "")");
    sync(*pad);
    ASSERT_TRUE(runUntil(io, [&] { return metrics.stateWriteFailures().Value() == 1; }));
    // A failed save raises the failure count alone and leaves the count of writes as it was.
    EXPECT_EQ(metrics.stateWrites().Value(), 1);
    EXPECT_TRUE(log.contains("ERROR"));
}

TEST_F(StationTest, CountsWhatPadsDoAndWhyItRefusedThem) {
    auto pad = linkedPad();
    pad->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "")");
    pad->writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "")"); // the same type
    // Commands naming an unknown position or tour are counted as rejected but do not cost the pad
    // its link, unlike the unknown command further down.
    pad->writeLine(R"(vf:RemoveLayoutSource "VidframeMain" "D17")");
    pad->writeLine(R"(vf:SwitchTour "VidframeMain" "Nowhere")");
    sync(*pad);
    // The second line has a wrong endpoint and also no token, yet it is expected under
    // no_endpoint: the endpoint is checked before the token, and a refusal counts once.
    for (const char* first : {R"(@open "PinCtrl" "wrong" "" "")", R"(@open "Other" "" "" "")"}) {
        RawClient stranger(io, station->port());
        stranger.writeLine(first);
        EXPECT_TRUE(stranger.waitClosed());
    }
    auto confused = linkedPad();
    confused->writeLine(R"(vf:NoSuchCommand "VidframeMain")");
    EXPECT_TRUE(confused->waitClosed());
    // The scrape is a snapshot, so the confused pad must be gone before it is taken, or
    // vidframe_pads could still be 2.
    ASSERT_TRUE(runUntil(io, [&] { return station->padCount() == 1; }));

    const std::string scrape = station->metrics().program().registry().scrape();
    const struct {
        const char* series;
        double value;
    } expected[] = {
        {"vidframe_pads", 1},
        {"vidframe_commands_applied_total", 3}, // two layout requests and the sync's SetEvent
        {"vidframe_layout_changes_total", 1},
        {R"(vidframe_commands_rejected_total{reason="no_position"})", 1},
        {R"(vidframe_commands_rejected_total{reason="no_tour"})", 1},
        {R"(vidframe_commands_rejected_total{reason="unknown_command"})", 1},
        {R"(vidframe_commands_rejected_total{reason="malformed"})", 0},
        {R"(vidframe_link_refusals_total{reason="bad_token"})", 1},
        {R"(vidframe_link_refusals_total{reason="no_endpoint"})", 1},
    };
    // The two layout requests both count as applied, but the second asked for the 3x3 already
    // shown, so layout changes stay at 1.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.series);
        EXPECT_EQ(test::scrapeValue(scrape, e.series), e.value) << scrape;
    }
    EXPECT_EQ(test::promtoolCheck(scrape).output, "");
    // The pad that stayed shows its own share of the same counts.
    const LinkedPad stayed = station->linkedPads().at(0);
    EXPECT_EQ(stayed.applied, 3u);
    // D17 and Nowhere. The unknown command belongs to the other pad, so it shows in the station's
    // totals and not here.
    EXPECT_EQ(stayed.rejected, 2u);
    EXPECT_GT(stayed.linkedAt, 0);
}

} // namespace
} // namespace kx::station
