// A station frozen with its sockets open is seen as lost by the host within
// its silence limit: the link's heartbeat, not the socket, tells.
#include <csignal>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "RunningHost.h"
#include "StationProcess.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(LinkHeartbeat, AFrozenStationIsLostWithinItsSilenceLimit) {
    StationProcess station("frozen-station");
    ASSERT_TRUE(station.isUp()) << station.errorOutput();
    RunningHost host;
    ASSERT_TRUE(host.start("frozen-control", {"--log-level", "warn"}))
        << host.process().errorOutput();
    auto control = host.open();
    for (const std::string& line :
         {std::string(R"(sd:AddScreenDeckWindow "P" 0 0 640 480 "H" ":layout2x2:")"),
          "sd:AddMonitorInfo \"P\" \"127.0.0.1\" " + std::to_string(station.port()) +
              R"( "frozen-station" "" "S")"}) {
        control->send(line + "\n");
        ASSERT_EQ(control->readLine(5s), "@ok") << line;
    }
    const auto linked = Clock::now() + 5s;
    while (station.state()["pads"] != 1 && Clock::now() < linked)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(station.state()["pads"], 1);

    station.signal(SIGSTOP);
    const auto frozen = Clock::now();
    bool lost = false;
    while (!lost && Clock::now() - frozen < 9s) {
        lost = host.process().errorOutput().find("station silent") != std::string::npos;
        std::this_thread::sleep_for(50ms);
    }
    const auto seen = Clock::now() - frozen;
    station.signal(SIGCONT);
    EXPECT_TRUE(lost) << host.process().errorOutput();
    // 5 s of silence, seen at the next check of the link (a quarter of its ping interval).
    EXPECT_LT(seen, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(seen).count()
                        << " ms";
    std::cout << "frozen station seen lost after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(seen).count() << " ms\n";
}

} // namespace
} // namespace kx::systemtest
