// An hour of an operator dropping cameras, compressed: four positions change
// source every few hundred milliseconds, each change opening a new stream,
// and the station's memory stays flat once the first streams have warmed up
// GStreamer's caches.
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "cameras/CameraSimulator.h"
#include "net/LoopTestSupport.h"
#include "station/Station.h"
#include "support/Sanitizers.h"

namespace kx::station {
namespace {

using namespace std::chrono_literals;

// Resident set in KiB.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

#ifdef SD_UNDER_ASAN
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(SourceChangeSoakTest, MemoryStaysFlatWhileSourcesChange) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer's quarantine holds freed memory on purpose";
    // Every stream has threads of its own (GStreamer's, the camera's
    // encoder, the station's pipeline thread); with an arena each, glibc
    // keeps freed memory scattered over them. One arena, trimmed before each
    // reading, leaves what is really held.
    mallopt(M_ARENA_MAX, 1);
    std::vector<cameras::CameraSpec> specs;
    for (int n = 1; n <= 2; ++n) {
        cameras::CameraSpec spec;
        spec.label = "Soak " + std::to_string(n);
        spec.address = "127.0.0." + std::to_string(30 + n);
        spec.sourceNo = n;
        spec.width = 320;
        spec.height = 180;
        specs.push_back(spec);
    }
    cameras::CameraSimulator simulator(specs, "");
    boost::asio::io_context io;
    StationOptions options;
    options.video = video::VideoOptions{};
    Station station(io, std::move(options));
    test::RawClient pad(io, station.port());
    pad.writeLine(R"(@open "PinCtrl" "" "" "")");
    ASSERT_EQ(pad.readLine(), "@ok");

    // 160 drops: an hour of them at one every 90 s on each of four positions.
    constexpr int kRounds = 40;
    constexpr int kWarmUp = 10;
    long warm = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round == kWarmUp) {
            malloc_trim(0);
            warm = residentKiB();
        }
        for (int position = 1; position <= 4; ++position) {
            const cameras::ServedCamera& c = simulator.cameras()[(round + position) % 2];
            pad.writeLine("vf:SetLayoutSource \"VidframeMain\" \"D" + std::to_string(position) +
                          "\" \"" + c.address + "\" " + std::to_string(c.livePort) + " " +
                          std::to_string(c.playbackPort) + " 80 \"\" \"\" \"\" " +
                          std::to_string(c.sourceNo) + " \"Best\" \"\" \"\"");
        }
        // Once the station has applied the changes, each new stream shows a
        // picture before the next change.
        pad.writeLine(R"(vf:SetEvent "Sync" "LayoutChange" "sync")");
        ASSERT_EQ(pad.readLine(), R"(vf:OnDisplayEvent 0 "2x2" "sync")");
        ASSERT_TRUE(test::runUntil(
            io,
            [&] {
                for (int position = 1; position <= 4; ++position) {
                    const auto* player =
                        station.video()->player("VidframeMain", "D" + std::to_string(position));
                    if (player == nullptr || player->frames() == 0)
                        return false;
                }
                return true;
            },
            8000ms))
            << "round " << round;
    }
    malloc_trim(0);
    const long grown = residentKiB() - warm;
    RecordProperty("rss_growth_kib", std::to_string(grown));
    EXPECT_LT(grown, 4 * 1024) << "KiB grown over " << (kRounds - kWarmUp) * 4
                               << " source changes after warm-up";
}

} // namespace
} // namespace kx::station
