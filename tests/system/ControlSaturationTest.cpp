// A control client that sends as fast as it can must not starve the pins: a
// station killed and restarted meanwhile has every pad linked again within
// 5 s, and another control client is answered at once.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "PollDeadline.h"
#include "RunningHost.h"
#include "StationProcess.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSaturationToken = "ctl-saturation-5";
constexpr int kPads = 60;
constexpr int kStations = 2;

// Pads linked to the station, as it reports them; -1 when it does not answer.
int linkedPads(const StationProcess& station) {
    const nlohmann::json report = station.state();
    return report.is_object() ? report["pads"].get<int>() : -1;
}

bool waitLinked(const StationProcess& station, int pads, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (linkedPads(station) == pads)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string pad(int i) { return 'P' + std::to_string(i); }

// Sends and awaits one command; the test fails unless it is applied.
void command(LoopbackClient& client, const std::string& line) {
    client.send(line + "\n");
    EXPECT_EQ(client.readLine(10s), "@ok") << line;
}

TEST(ControlSaturation, PadsRelinkWithin5sWhileAClientFloodsTheControlPort) {
    std::vector<std::unique_ptr<StationProcess>> stations;
    for (int s = 0; s < kStations; ++s) {
        stations.push_back(std::make_unique<StationProcess>("st-" + std::to_string(s)));
        ASSERT_TRUE(stations.back()->isUp()) << stations.back()->errorOutput();
    }
    RunningHost host;
    ASSERT_TRUE(host.start(kSaturationToken)) << host.process().errorOutput();
    auto setup = host.open();
    for (int i = 0; i < kPads; ++i) {
        const StationProcess& station = *stations[i % kStations];
        command(*setup, "sd:AddScreenDeckWindow \"" + pad(i) +
                            "\" 0 0 640 480 \"H\" \":layout2x2::layout3x3:\"");
        command(*setup, "sd:AddPattern \"" + pad(i) + "\" \"Quad\" \"Q\" \"2x2\" \"\" \"A\" \"B\"");
        command(*setup, "sd:AddPattern \"" + pad(i) + "\" \"Nine\" \"N\" \"3x3\" \"\" \"A\"");
        command(*setup, "sd:AddMonitorInfo \"" + pad(i) + "\" \"127.0.0.1\" " +
                            std::to_string(station.port()) + " \"" + station.token() +
                            "\" \"\" \"S\"");
    }
    for (const auto& station : stations)
        ASSERT_TRUE(waitLinked(*station, kPads / kStations, 20s));

    // The flood: commands that make the module work and write to the pins,
    // sent without waiting for their answers, which a second thread drains.
    auto flood = host.open();
    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    std::thread reader([&] {
        while (!stop)
            if (flood->readLine(100ms))
                ++answered;
    });
    std::thread writer([&] {
        for (int round = 0; !stop && round < 100000; ++round) {
            std::string burst;
            for (int i = 0; i < kPads; ++i)
                burst += "sd:SetPatternOfActiveMonitor \"" + pad(i) + "\" \"" +
                         (round % 2 ? "Quad" : "Nine") + "\"\n";
            if (!flood->send(burst))
                return;
        }
    });
    // An assertion that returns early still stops and joins the flood.
    struct FloodStopper {
        std::atomic<bool>& stop;
        std::thread& writer;
        std::thread& reader;
        ~FloodStopper() {
            stop = true;
            if (writer.joinable())
                writer.join();
            if (reader.joinable())
                reader.join();
        }
    } stopper{stop, writer, reader};
    std::this_thread::sleep_for(1s);

    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        StationProcess& victim = *stations[restart % kStations];
        const uint16_t port = victim.port();
        const std::string token = victim.token();
        victim.kill();
        auto back = std::make_unique<StationProcess>(token, port);
        ASSERT_TRUE(back->isUp()) << back->errorOutput();
        const auto up = Clock::now();
        EXPECT_TRUE(waitLinked(*back, kPads / kStations, 5s))
            << linkedPads(*back) << " of " << kPads / kStations << " pads linked after 5 s";
        stations[restart % kStations] = std::move(back);
        EXPECT_LT(Clock::now() - up, 5s);

        // A newcomer is let in and answered while the flood goes on.
        const auto knocked = Clock::now();
        auto newcomer = host.open();
        command(*newcomer, "sd:SetConfigInt \"default_live_port\" 554");
        EXPECT_LT(Clock::now() - knocked, 2s);
    }
    stop = true;
    writer.join();
    reader.join();
    EXPECT_GT(answered.load(), kPads) << "the flood was being served";
}

} // namespace
} // namespace kx::systemtest
