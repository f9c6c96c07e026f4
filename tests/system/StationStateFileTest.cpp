// A station with a state file, killed with SIGKILL in the middle of a stream
// of changes: it comes back with a state it had (never a damaged one), its
// walls as they were, and the pads linked to it again. Nothing planted beside
// the file is written through, a damaged file is refused, and the previous
// file is there to fall back to.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "LinkedPad.h"
#include "LoopbackClient.h"
#include "PadHost.h"
#include "StationProcess.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kStateToken = "state-token-3";

// The step number becomes the seek's seconds, so the lastSeek a station reports tells how far into
// a stream of these lines its state got.
std::string seekLine(int step) {
    return "vf:PlaySeek \"VidframeMain\" \"D1\" " + std::to_string(step) +
           " 0 \"Absolute\" \"\" \"\" \"\"\n";
}

// Everything sent before is applied once the subscription is answered.
void sync(LoopbackClient& pad) {
    // No test gives the set "Sync" a layout, so the answer carries 2x2. The whole line is
    // compared, so the pad must have no other unread line when this is called.
    pad.send("vf:SetEvent \"Sync\" \"LayoutChange\" \"sync\"\n");
    EXPECT_EQ(pad.readLine(5s), "vf:OnDisplayEvent 0 \"2x2\" \"sync\"");
}

// A file that is missing or cannot be opened reads as an empty string, which applyAndSave relies
// on before the first save.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // station is started on it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Whether the condition holds within 5 s.
template <typename Condition> bool eventually(Condition condition) {
    // 250 tries with 20 ms between them make the 5 s, plus the time the condition itself takes. It
    // is tested before the first sleep, so one that already holds costs no wait.
    for (int i = 0; i < 250; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The tests search the saved file for parts of this line, such as "cam-pass" and " 554 ", so
// changing a value here means changing those searches too.
constexpr const char* kDoorSource =
    "vf:SetLayoutSource \"VidframeMain\" \"D4\" \"127.0.0.9\" 554 8554 9000 \"viewer\" "
    "\"cam-pass\" \"Door\" 3 \"\" \"\" \"\"\n";

// Gives each test a folder of its own and the path of a state file in it. The file itself is not
// made here: a station started first thing begins without one, unless the test writes it.
class StationStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        // An array rather than a pointer to a literal, because mkdtemp writes the final name over
        // the X's. The folder it makes has mode 0700, so other users cannot write to it until a
        // test changes that.
        char pattern[] = "/tmp/sd-station-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        file_ = folder_ + "/lobby.state";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Give the port of a killed station to bring it back where its pads look for it. The process
    // is returned even when it did not come up, so callers check isUp() first.
    std::unique_ptr<StationProcess> start(uint16_t port = 0,
                                          const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"--state", file_};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<StationProcess>(kStateToken, port, args);
    }

    // A station that is expected not to start: its exit code (null when it
    // runs on) and what it wrote on standard error.
    std::pair<std::optional<int>, std::string>
    failedStart(const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv{SD_STATION_PROGRAM, "--listen", "127.0.0.1:0", "--state",
                                      file_};
        argv.insert(argv.end(), more.begin(), more.end());
        // Run as a plain ChildProcess because StationProcess does not hand out the exit code.
        ChildProcess station(argv, {std::string("VIDFRAME_STATION_TOKEN=") + kStateToken});
        const auto code = station.wait(10s);
        return {code, station.errorOutput()};
    }

    // Applies the lines on a running station and waits until the file holds them.
    void applyAndSave(StationProcess& station, const std::string& lines) {
        // Must be read before the lines are sent: a quick save would otherwise already be in
        // "before" and the wait below would see no change. For the same reason the lines have to
        // change what the file holds.
        const std::string before = readFile(file_);
        auto pad = linkedPad(station.port(), kStateToken);
        pad->send(lines);
        // This shows only that the lines are applied in the station; the file follows later, hence
        // the polling.
        sync(*pad);
        EXPECT_TRUE(eventually([&] {
            const std::string now = readFile(file_);
            return now != before && !now.empty();
        }));
    }

    std::string folder_;
    std::string file_;
};

TEST_F(StationStateFile, KilledMidStreamComesBackWithAStateItHadAndTheWalls) {
    auto station = start();
    ASSERT_TRUE(station->isUp()) << station->errorOutput();
    const uint16_t port = station->port();
    PadHost host;
    host.addPad("Gate");
    host.addMonitor("Gate", "Lobby", port, kStateToken);
    ASSERT_TRUE(host.waitConnected("Gate"));

    auto pad = linkedPad(port, kStateToken);
    // One command of each kind that is checked after the restart: a layout, a source with a
    // password, and a running tour with the pattern it shows.
    pad->send("vf:SetActiveLayoutPattern \"VidframeMain\" \"3x3\" \"\"\n"
              "vf:SetLayoutSource \"VidframeMain\" \"D4\" \"127.0.0.9\" 554 8554 9000 \"viewer\" "
              "\"cam-pass\" \"Door\" 3 \"\" \"\" \"\"\n"
              "vf:AddPattern \"Quad\" \"3x3\" \"\" 0\n"
              "vf:AddTour \"Night\" 5 0 1 \"Quad\"\n"
              "vf:SwitchTour \"VidframeMain\" \"Night\"\n");
    // The floor for the check after the restart. These steps are answered and given time to reach
    // the file before the kill, so losing one of them is a failure.
    constexpr int kAcknowledged = 500;
    std::string stream;
    for (int step = 1; step <= kAcknowledged; ++step)
        stream += seekLine(step);
    pad->send(stream);
    sync(*pad);
    // Well past the moment a change waits before it is written.
    std::this_thread::sleep_for(300ms);

    // Steps 501 to 20000 are sent without waiting for an answer, so the kill may land anywhere
    // among them. A restored seek of 7312 would pass, one of 499 would not.
    constexpr int kLast = 20000;
    stream.clear();
    for (int step = kAcknowledged + 1; step <= kLast; ++step)
        stream += seekLine(step);
    pad->send(stream);
    // Also waits, up to 5 s, for the process to end, so that the next one can take over its port
    // and file.
    station->kill();
    pad.reset();

    // The same port again, since the monitor added to the host above was given that one.
    station = start(port);
    ASSERT_TRUE(station->isUp()) << station->errorOutput();
    const json set = station->mainSet();
    ASSERT_TRUE(set.is_object()) << station->state().dump();
    const int seek = set["positions"]["D1"]["lastSeek"]["seconds"];
    EXPECT_GE(seek, kAcknowledged);
    EXPECT_LE(seek, kLast);
    EXPECT_EQ(set["layoutType"], "3x3");
    EXPECT_EQ(set["runningTour"], "Night");
    EXPECT_EQ(set["positions"]["D4"]["source"]["label"], "Door");
    EXPECT_EQ(set["positions"]["D4"]["source"]["password"], "***") << "kept, and not shown";

    // The pad relinks by itself and its grid follows the wall it finds.
    ASSERT_TRUE(host.waitConnected("Gate", 10s));
    ASSERT_TRUE(host.runUntil([&] {
        const auto* block = host.model().find("Gate.MonitorPattern");
        return block != nullptr && block->grid().x == 3 && block->grid().y == 3;
    }));
}

TEST_F(StationStateFile, AFileThatDoesNotLoadStopsTheStartAndIsLeftAsItIs) {
    const std::string damaged = "@vidframe-state 1\nvf:SetConfigInt \"volume\"\n@end 1\n";
    std::ofstream(file_) << damaged;
    ChildProcess station({SD_STATION_PROGRAM, "--listen", "127.0.0.1:0", "--state", file_},
                         {std::string("VIDFRAME_STATION_TOKEN=") + kStateToken});
    const auto code = station.wait(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_NE(station.errorOutput().find("state file " + file_ + ": line 2"), std::string::npos)
        << station.errorOutput();
    std::ifstream in(file_);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
}

} // namespace
} // namespace kx::systemtest

namespace kx::systemtest {
namespace {

TEST_F(StationStateFile, APlantedTemporaryFileOrLinkIsNeverWrittenThrough) {
    for (const bool symbolic : {false, true}) {
        SCOPED_TRACE(symbolic ? "a link to another file" : "a file open to everyone");
        // The second round needs a start without the first round's file: it already holds the door
        // source, and applyAndSave waits for a change.
        std::filesystem::remove(file_);
        const std::string victim = folder_ + "/victim";
        writeFile(victim, "someone else's\n");
        ::chmod(victim.c_str(), 0666);
        const std::string planted = file_ + ".tmp";
        // Making a link fails when the name is already taken, so whatever the first round left
        // there goes first.
        std::filesystem::remove(planted);
        // A hard link is how a planter keeps a name for the file it planted.
        ASSERT_EQ(symbolic ? ::symlink(victim.c_str(), planted.c_str())
                           : ::link(victim.c_str(), planted.c_str()),
                  0);

        auto station = start();
        ASSERT_TRUE(station->isUp()) << station->errorOutput();
        applyAndSave(*station, kDoorSource);
        // A hard link shares its contents with the victim and a symbolic link leads to it, so
        // writing through either would show here.
        EXPECT_EQ(readFile(victim), "someone else's\n");
        EXPECT_NE(readFile(file_).find("cam-pass"), std::string::npos);
        struct stat status {};
        ASSERT_EQ(::stat(file_.c_str(), &status), 0);
        // The victim has mode 0666, and stat follows links, so a state file that was the victim
        // under either kind of link would fail this.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // A hard-linked victim renamed into place would count 2 names, its own and the state
        // file's.
        EXPECT_EQ(status.st_nlink, 1u) << "the planted file became the state file";
    }
}

TEST_F(StationStateFile, AChangedByteIsRefusedWithItsLine) {
    {
        auto station = start();
        ASSERT_TRUE(station->isUp()) << station->errorOutput();
        // Puts the layout type, the password and the port into the file, where the cases below
        // look for them.
        applyAndSave(*station, "vf:SetActiveLayoutPattern \"VidframeMain\" \"3x3\" \"\"\n" +
                                   std::string(kDoorSource));
        station->kill();
    }
    const std::string good = readFile(file_);
    // The last "@end " starts the closing line. Its five characters put the count at end + 5, and
    // end - 1 is the line feed before it.
    const size_t end = good.rfind("@end ");
    ASSERT_NE(end, std::string::npos) << good;
    const struct {
        size_t at;
        const char* where;
    } cases[] = {
        {good.find("state"), "the header"},
        {good.find("3x3"), "a layout type"},
        {good.find("cam-pass") + 3, "a password"},
        {good.find(" 554 ") + 2, "a port"},
        {end - 1, "the line feed before the end line"},
        {end + 5, "the count of commands"},
        {good.size() - 10, "the digest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        std::string damaged = good;
        // Flipping the lowest bit always changes the byte and keeps the length. Some results still
        // read as good commands: port 554 becomes 544 and layout 3x3 becomes 2x3, so only the
        // digest can give them away.
        damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x01);
        writeFile(file_, damaged);
        const auto [code, errors] = failedStart();
        ASSERT_TRUE(code.has_value()) << "it started";
        EXPECT_NE(*code, 0);
        EXPECT_NE(errors.find("state file " + file_ + ": line "), std::string::npos) << errors;
        EXPECT_EQ(readFile(file_), damaged) << "left as it is";
    }
}

TEST_F(StationStateFile, WithFallbackADamagedFileGivesWayToThePreviousOne) {
    {
        auto station = start();
        ASSERT_TRUE(station->isUp()) << station->errorOutput();
        applyAndSave(*station, "vf:SetActiveLayoutPattern \"VidframeMain\" \"3x3\" \"\"\n");
        // A separate save, because the 3x3 state has to reach the file by itself before 4x4
        // replaces it; sent together, they could end up in one write.
        applyAndSave(*station, "vf:SetActiveLayoutPattern \"VidframeMain\" \"4x4\" \"\"\n");
        station->kill();
    }
    std::string damaged = readFile(file_);
    // Only the first character changes, so 4x4 becomes 5x4.
    damaged[damaged.find("4x4")] = '5';
    writeFile(file_, damaged);
    const auto [code, errors] = failedStart();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0) << "no fallback unless asked";

    auto station = start(0, {"--state-fallback"});
    ASSERT_TRUE(station->isUp()) << station->errorOutput();
    // The state before the last save: falling back gives up the 4x4 change.
    EXPECT_EQ(station->mainSet()["layoutType"], "3x3");
    const std::string log = station->errorOutput();
    EXPECT_NE(log.find("WARN"), std::string::npos) << log;
    EXPECT_NE(log.find("loaded the previous state from " + file_ + ".1"), std::string::npos) << log;
}

TEST_F(StationStateFile, AFolderOthersMayWriteToIsRefusedUnlessStickyAndOurs) {
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    const auto [code, errors] = failedStart();
    ASSERT_TRUE(code.has_value()) << "it started";
    EXPECT_NE(*code, 0);
    EXPECT_NE(errors.find("writable by other users"), std::string::npos) << errors;

    // With the sticky bit, other users may add files but not rename or remove those they do not
    // own. The folder belongs to the user running the test, which is the other half of the
    // condition.
    ASSERT_EQ(::chmod(folder_.c_str(), 01777), 0);
    auto station = start();
    EXPECT_TRUE(station->isUp()) << station->errorOutput();
}

TEST_F(StationStateFile, AFileWithoutADigestLoadsAndGetsOneWhenNextWritten) {
    // The end line holds the count alone, with no digest after it.
    writeFile(file_, "@vidframe-state 1\nvf:SetActiveLayoutPattern \"VidframeMain\" \"3x3\" "
                     "\"\"\n@end 1\n");
    auto station = start();
    ASSERT_TRUE(station->isUp()) << station->errorOutput();
    EXPECT_EQ(station->mainSet()["layoutType"], "3x3");
    applyAndSave(*station, kDoorSource);
    const std::string written = readFile(file_);
    // The search starts at the last end line, so the text counts only there and not in a command.
    EXPECT_NE(written.find(" sha256:", written.rfind("\n@end ")), std::string::npos) << written;
}

} // namespace
} // namespace kx::systemtest
