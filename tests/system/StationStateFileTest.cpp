// A station with a state file, killed with SIGKILL in the middle of a stream
// of changes: it comes back with a state it had (never a damaged one), its
// walls as they were, and the pads linked to it again.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "PadHost.h"
#include "StationProcess.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kToken = "state-token-3";

std::string seekLine(int step) {
    return "vf:PlaySeek \"VidframeMain\" \"D1\" " + std::to_string(step) +
           " 0 \"Absolute\" \"\" \"\" \"\"\n";
}

// A raw pad past the handshake.
std::unique_ptr<LoopbackClient> linkedPad(uint16_t port) {
    auto pad = std::make_unique<LoopbackClient>(port);
    pad->send(std::string("@open \"PinCtrl\" \"") + kToken + "\" \"\" \"\"\n");
    EXPECT_EQ(pad->readLine(5s), "@ok");
    return pad;
}

// Everything sent before is applied once the subscription is answered.
void sync(LoopbackClient& pad) {
    pad.send("vf:SetEvent \"Sync\" \"LayoutChange\" \"sync\"\n");
    EXPECT_EQ(pad.readLine(5s), "vf:OnDisplayEvent 0 \"2x2\" \"sync\"");
}

class StationStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sd-station-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        file_ = folder_ + "/lobby.state";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::unique_ptr<StationProcess> start(uint16_t port = 0) {
        return std::make_unique<StationProcess>(kToken, port,
                                                std::vector<std::string>{"--state", file_});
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
    host.addMonitor("Gate", "Lobby", port, kToken);
    ASSERT_TRUE(host.waitConnected("Gate"));

    auto pad = linkedPad(port);
    pad->send("vf:SetActiveLayoutPattern \"VidframeMain\" \"3x3\" \"\"\n"
              "vf:SetLayoutSource \"VidframeMain\" \"D4\" \"127.0.0.9\" 554 8554 9000 \"viewer\" "
              "\"cam-pass\" \"Door\" 3 \"\" \"\" \"\"\n"
              "vf:AddPattern \"Quad\" \"3x3\" \"\" 0\n"
              "vf:AddTour \"Night\" 5 0 1 \"Quad\"\n"
              "vf:SwitchTour \"VidframeMain\" \"Night\"\n");
    constexpr int kAcknowledged = 500;
    std::string stream;
    for (int step = 1; step <= kAcknowledged; ++step)
        stream += seekLine(step);
    pad->send(stream);
    sync(*pad);
    // Well past the moment a change waits before it is written.
    std::this_thread::sleep_for(300ms);

    constexpr int kLast = 20000;
    stream.clear();
    for (int step = kAcknowledged + 1; step <= kLast; ++step)
        stream += seekLine(step);
    pad->send(stream);
    station->kill();
    pad.reset();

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
        return block != nullptr && block->gridX == 3 && block->gridY == 3;
    }));
}

TEST_F(StationStateFile, AFileThatDoesNotLoadStopsTheStartAndIsLeftAsItIs) {
    const std::string damaged = "@vidframe-state 1\nvf:SetConfigInt \"volume\"\n@end 1\n";
    std::ofstream(file_) << damaged;
    ChildProcess station({SD_STATION_PROGRAM, "--listen", "127.0.0.1:0", "--state", file_},
                         {std::string("VIDFRAME_STATION_TOKEN=") + kToken});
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
