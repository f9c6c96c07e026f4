// Local programs that hold connections without a token lock no one out: with
// every stranger's place of a station and of the host's control port held
// (and re-opened at once when closed), a pin, a report request and a control
// client that present their token at once get through within 2 s.
#include <thread>

#include <gtest/gtest.h>

#include "RunningHost.h"
#include "StationProcess.h"
#include "support/IdleFlood.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::IdleFlood;

// The answer to the first line sent on a fresh connection, and how long it took.
std::pair<std::optional<std::string>, Clock::duration> firstAnswer(uint16_t port,
                                                                   const std::string& line) {
    const auto start = Clock::now();
    LoopbackClient client(port);
    client.send(line + "\n");
    auto answer = client.readLine(3s);
    return {answer, Clock::now() - start};
}

TEST(StrangerFlood, PinsReportsAndControlClientsGetThroughWithin2s) {
    StationProcess station("flood-station");
    ASSERT_TRUE(station.isUp()) << station.errorOutput();
    RunningHost host;
    ASSERT_TRUE(host.start("flood-control")) << host.process().errorOutput();

    // Beyond each listener's whole cap (512 and 16), let alone its strangers' pool.
    IdleFlood stationFlood(station.port(), 560, 15s);
    IdleFlood controlFlood(host.port(), 200, 15s);
    // Past the deadline of the first wave: the flood holds its places anew.
    std::this_thread::sleep_for(2500ms);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const auto [pin, pinTime] =
            firstAnswer(station.port(), R"(@open "PinCtrl" "flood-station" "" "")");
        EXPECT_EQ(pin, "@ok");
        EXPECT_LT(pinTime, 2s);
        const auto [report, reportTime] = firstAnswer(station.port(), R"(@state "flood-station")");
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->front(), '{') << *report;
        EXPECT_LT(reportTime, 2s);
        const auto [control, controlTime] =
            firstAnswer(host.port(), R"(@open "Ctrl" "flood-control" "" "")");
        EXPECT_EQ(control, "@ok");
        EXPECT_LT(controlTime, 2s);
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_GT(stationFlood.reopened(), 0) << "the station never closed an idle stranger";
    EXPECT_GT(controlFlood.reopened(), 0) << "the control port never closed an idle stranger";
}

} // namespace
} // namespace kx::systemtest
