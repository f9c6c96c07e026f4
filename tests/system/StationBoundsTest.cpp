// What a linked pad may make a station hold, through the real program: ports
// outside 0-65535 and anything past the limits refused with @error and
// nothing stored; a large state still reaches a slow @state reader whole, and
// a wall page that is slow to take it is not dropped.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LinkedPad.h"
#include "LoopbackClient.h"
#include "StationProcess.h"
#include "support/WebTestClient.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kBoundsToken = "bounds-token-5";

std::string source(const std::string& set, const std::string& position, const std::string& ports,
                   const std::string& label = "Door") {
    return "vf:SetLayoutSource \"" + set + "\" \"" + position + "\" \"127.0.0.9\" " + ports +
           " \"viewer\" \"pw\" \"" + label + "\" 3 \"\" \"\" \"\"\n";
}

std::string layout(int set) {
    return "vf:SetActiveLayoutPattern \"S" + std::to_string(set) + "\" \"2x2\" \"\"\n";
}

// The line the pad gets for a refused command, and that the station then closes.
void expectRefused(LoopbackClient& pad, const std::string& why) {
    const auto answer = pad.readLine(5s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->rfind("@error \"", 0), 0u) << *answer;
    EXPECT_NE(answer->find(why), std::string::npos) << *answer;
    EXPECT_TRUE(pad.closedByPeer(5s));
}

TEST(StationBounds, PortsOutsideTheRangeAreRefusedNamingTheField) {
    StationProcess station(kBoundsToken);
    ASSERT_TRUE(station.isUp()) << station.errorOutput();
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"vf:SetLayoutSource \"VidframeMain\" \"D1\" \"127.0.0.9\" 70000 8554 9000 \"\" \"\" "
         "\"Door\" 3 \"\" \"\" \"\"\n",
         "SetLayoutSource: livePort 70000 is not a port"},
        {"vf:SetLayoutSource \"VidframeMain\" \"D1\" \"127.0.0.9\" 554 -1 9000 \"\" \"\" "
         "\"Door\" 3 \"\" \"\" \"\"\n",
         "SetLayoutSource: playbackPort -1 is not a port"},
        {"vf:AddChannel \"CamA\" \"127.0.0.9\" 554 8554 65536 \"\" \"\" \"Door\" 3 \"\" \"\" "
         "\"\"\n",
         "AddChannel: cmdPort 65536 is not a port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto pad = linkedPad(station.port(), kBoundsToken);
        pad->send(c.line);
        expectRefused(*pad, c.why);
    }
    const json state = station.state();
    EXPECT_FALSE(state["patternSets"].contains("VidframeMain")) << state.dump();
    EXPECT_TRUE(state["channels"].empty()) << state.dump();

    // The same record in a state file stops the start, naming its line.
    char folder[] = "/tmp/sd-station-ports-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/ports.state";
    std::ofstream(file) << "@vidframe-state 1\n" << cases[0].line << "@end 1\n";
    ChildProcess refused({SD_STATION_PROGRAM, "--listen", "127.0.0.1:0", "--state", file},
                         {std::string("VIDFRAME_STATION_TOKEN=") + kBoundsToken});
    const auto code = refused.wait(10s);
    EXPECT_EQ(code, std::optional<int>(1));
    EXPECT_NE(refused.errorOutput().find("line 2: SetLayoutSource: livePort 70000"),
              std::string::npos)
        << refused.errorOutput();
    std::filesystem::remove_all(folder);
}

TEST(StationBounds, CommandsPastTheLimitsAreRefusedAndStoreNothing) {
    {
        // The default: 256 pattern sets.
        StationProcess station(kBoundsToken);
        ASSERT_TRUE(station.isUp()) << station.errorOutput();
        auto pad = linkedPad(station.port(), kBoundsToken);
        std::string lines;
        for (int set = 1; set <= 257; ++set)
            lines += layout(set);
        pad->send(lines);
        expectRefused(*pad, "256 pattern sets");
        EXPECT_EQ(station.state()["patternSets"].size(), 256u);
    }
    StationProcess station(kBoundsToken, 0, {"--max-positions", "3", "--max-tours", "1"});
    ASSERT_TRUE(station.isUp()) << station.errorOutput();
    const struct {
        std::string lines;
        const char* why;
    } cases[] = {
        {source("A", "D1", "554 0 0") + source("A", "D2", "554 0 0") +
             source("B", "D1", "554 0 0") + source("C", "D1", "554 0 0"),
         "3 positions"},
        {"vf:AddTour \"Night\" 5 0 0\nvf:AddTour \"Day\" 5 0 0\n", "1 tours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto pad = linkedPad(station.port(), kBoundsToken);
        pad->send(c.lines);
        expectRefused(*pad, c.why);
    }
    auto pad = linkedPad(station.port(), kBoundsToken);
    // Replacing what is held needs no room.
    pad->send(source("A", "D1", "555 0 0", "Gate") + "vf:AddTour \"Night\" 6 0 0\n");
    pad->send("vf:SetEvent \"A\" \"LayoutChange\" \"sync\"\n");
    EXPECT_EQ(pad->readLine(5s), "vf:OnDisplayEvent 0 \"2x2\" \"sync\"");
    const json state = station.state();
    EXPECT_FALSE(state["patternSets"].contains("C")) << "a refused position leaves no set";
    EXPECT_EQ(state["patternSets"]["A"]["positions"]["D1"]["source"]["label"], "Gate");
    EXPECT_EQ(state["tours"].size(), 1u);
}

// Reads the whole answer to @state at about 3 MB/s through a small receive
// window, as a slow tool would.
std::string readStateSlowly(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int window = 64 << 10;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string text;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = std::string("@state \"") + kBoundsToken + "\"\n";
        ::send(fd, request.data(), request.size(), 0);
        // A sanitizer build takes seconds to compose 11 MB of report.
        timeval timeout{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char chunk[64 << 10];
        for (int reads = 0; reads < 10000; ++reads) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            text.append(chunk, static_cast<size_t>(n));
            std::this_thread::sleep_for(20ms);
        }
    }
    ::close(fd);
    return text;
}

TEST(StationBounds, ALargeStateReachesASlowReaderAndANewWallPageWhole) {
    ChildProcess station({SD_STATION_PROGRAM, "--listen", "127.0.0.1:0", "--web", "127.0.0.1:0"},
                         {std::string("VIDFRAME_STATION_TOKEN=") + kBoundsToken,
                          "VIDFRAME_STATION_WEB_TOKEN=bounds-wall-5"});
    const auto listening = station.readLine(10s);
    const auto wallLine = station.readLine(10s);
    ASSERT_TRUE(listening && wallLine) << station.errorOutput();
    const auto port =
        static_cast<uint16_t>(std::stoi(listening->substr(listening->rfind(':') + 1)));
    const size_t at = wallLine->find("127.0.0.1:") + 10;
    const auto wallPort = static_cast<uint16_t>(std::stoi(wallLine->substr(at)));

    // Every position of the 256 sets a station holds by default, each with a
    // long label: about 11 MB of report, past what socket buffers hold.
    auto pad = linkedPad(port, kBoundsToken);
    const std::string label(2500, 'x');
    std::string lines;
    for (int set = 1; set <= 256; ++set)
        for (int position = 1; position <= 16; ++position)
            lines += source('S' + std::to_string(set), 'D' + std::to_string(position),
                            "554 8554 9000", label);
    pad->send(lines);
    pad->send("vf:SetEvent \"S1\" \"LayoutChange\" \"sync\"\n");
    ASSERT_EQ(pad->readLine(10s), "vf:OnDisplayEvent 0 \"2x2\" \"sync\"");

    const std::string report = readStateSlowly(port);
    ASSERT_GT(report.size(), size_t{10} << 20);
    ASSERT_EQ(report.back(), '\n') << "cut after " << report.size() << " bytes";
    EXPECT_EQ(json::parse(report)["patternSets"].size(), 256u);

    // A page that has not taken its first snapshot yet while the station
    // changes twice: it is not dropped, and it ends up with the last change.
    test::WebTestClient web(wallPort);
    auto feed = web.openSocket("/wall/feed?token=bounds-wall-5");
    feed->read_message_max(size_t{64} << 20);
    for (const char* type : {"3x3", "1x1"}) {
        // The pad's subscription hears each change once it is applied (and
        // the wall's snapshot of ten megabytes made: slow in a sanitizer build).
        pad->send(std::string("vf:SetActiveLayoutPattern \"S1\" \"") + type + "\" \"\"\n");
        ASSERT_EQ(pad->readLine(60s), "vf:OnDisplayEvent 0 \"" + std::string(type) + "\" \"sync\"");
    }
    std::string shown;
    for (int message = 0; message < 5 && shown != "1x1"; ++message) {
        const json snapshot = test::WebTestClient::readJson(*feed);
        ASSERT_EQ(snapshot["state"]["patternSets"].size(), 256u);
        shown = snapshot["state"]["patternSets"]["S1"]["layoutType"];
    }
    EXPECT_EQ(shown, "1x1");
}

} // namespace
} // namespace kx::systemtest
