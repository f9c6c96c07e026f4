// The soak: many pads on a few station processes, operated round after round
// (monitor switches, drops, seeks, layout changes) while stations are killed
// with SIGKILL and restarted on their state files. At the end every pad is
// linked, each station holds what the last operations on it imply, and the
// host's resident memory and open descriptors stayed flat.
//
// Settings from the environment, for the long run (scripts/soak.sh):
//   SD_SOAK_PADS (1000), SD_SOAK_STATIONS (4), SD_SOAK_SECONDS (0: three
//   rounds), SD_SOAK_SAMPLES (a file for the samples, tab-separated).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>

#include "PadHost.h"
#include "StationProcess.h"
#include "demo/DropPayload.h"
#include "support/Sanitizers.h"

// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB before
// reusing them, which would read as growth here; a small one keeps the
// resident-memory bound meaningful in the sanitizer build.
#ifdef SD_UNDER_ASAN
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

size_t setting(const char* name, size_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::stoul(text) : fallback;
}

// Resident memory of this process in KiB, from /proc.
size_t residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            size_t kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// One pad a socket and a few more for each station: more than many default limits.
void raiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

struct Sample {
    double seconds;
    size_t round;
    size_t residentKiB;
    size_t descriptors;
    size_t linked;
};

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        raiseDescriptorLimit();
        char pattern[] = "/tmp/sd-soak-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        for (size_t s = 0; s < stationCount_; ++s) {
            stations_.push_back(startStation(s, 0));
            ASSERT_TRUE(stations_.back()->isUp()) << stations_.back()->errorOutput();
        }
    }
    void TearDown() override {
        stations_.clear();
        std::filesystem::remove_all(folder_);
    }

    std::unique_ptr<StationProcess> startStation(size_t s, uint16_t port) {
        return std::make_unique<StationProcess>(
            "soak-" + std::to_string(s), port,
            std::vector<std::string>{"--state", folder_ + "/station" + std::to_string(s),
                                     "--max-connections", std::to_string(padCount_ + 16),
                                     "--log-level", "WARN"});
    }

    static std::string pad(size_t i) { return 'P' + std::to_string(i); }
    // Each pad has two monitors, its home station and the next one.
    size_t stationOf(size_t i, size_t monitor) const { return (i + monitor) % stationCount_; }

    size_t linkedPads() {
        size_t linked = 0;
        for (size_t i = 0; i < padCount_; ++i)
            linked += host_.hasStyle(pad(i) + ".TopBar", "SD_ActiveInfoBar") ? 1 : 0;
        return linked;
    }
    bool waitAllLinked(std::chrono::milliseconds timeout) {
        return host_.runUntil([&] { return linkedPads() == padCount_; }, timeout);
    }

    void sample(size_t round) {
        const Sample s{std::chrono::duration<double>(Clock::now() - start_).count(), round,
                       residentKiB(), openDescriptors(), linkedPads()};
        samples_.push_back(s);
        std::cout << "soak sample: t=" << s.seconds << "s round=" << s.round
                  << " rss=" << s.residentKiB << "KiB fds=" << s.descriptors
                  << " linked=" << s.linked << "/" << padCount_ << std::endl;
    }

    void writeSamples() const {
        const char* path = std::getenv("SD_SOAK_SAMPLES");
        if (path == nullptr || *path == '\0')
            return;
        std::ofstream out(path);
        out << "# seconds\tround\trss_kib\tdescriptors\tlinked\n";
        for (const Sample& s : samples_)
            out << s.seconds << '\t' << s.round << '\t' << s.residentKiB << '\t' << s.descriptors
                << '\t' << s.linked << '\n';
    }

    // One round: every pad switches to monitor (round % 2), and once linked
    // drops a camera, seeks it back 5 minutes and changes the layout.
    void operate(size_t round) {
        for (size_t i = 0; i < padCount_; ++i)
            host_.operatorActions().select(pad(i) + ".MonitorList", static_cast<int>(round % 2));
        ASSERT_TRUE(waitAllLinked(30s)) << linkedPads() << " of " << padCount_ << " linked";
        for (size_t i = 0; i < padCount_; ++i) {
            // The station's layout, shared by its pads, decides which windows show.
            std::string position = pad(i) + ".LayoutD" + std::to_string((i + round) % 4 + 1);
            if (!host_.model().find(position)->shown())
                position = pad(i) + ".LayoutD1";
            host_.operatorActions().drop(
                position, "CamDataDrop",
                host::buildDropPayload(
                    DropKind::Camera, {{"sourceNo", std::to_string(i)}, {"address", "127.0.0.9"}}));
            host_.operatorActions().click(pad(i) + ".BtnBkwd5min");
            host_.operatorActions().click(pad(i) + ".BtnPt" + std::to_string(round % 4 + 1));
            if (i % 50 == 49)
                host_.settle(); // lets the pins write between batches
        }
        host_.settle();
    }

    void restart(size_t s) {
        const uint16_t port = stations_[s]->port();
        stations_[s]->kill();
        stations_[s] = startStation(s, port);
        ASSERT_TRUE(stations_[s]->isUp()) << stations_[s]->errorOutput();
    }

    const size_t padCount_ = setting("SD_SOAK_PADS", 1000);
    const size_t stationCount_ = setting("SD_SOAK_STATIONS", 4);
    const size_t seconds_ = setting("SD_SOAK_SECONDS", 0);
    std::string folder_;
    std::vector<std::unique_ptr<StationProcess>> stations_;
    PadHost host_;
    std::vector<Sample> samples_;
    size_t restarts_ = 0;
    Clock::time_point start_ = Clock::now();
};

TEST_F(Soak, PadsOnRestartingStationsStayLinkedAndBounded) {
    for (size_t i = 0; i < padCount_; ++i) {
        ASSERT_TRUE(host_.submit("sd:AddScreenDeckWindow \"" + pad(i) +
                                 "\" 0 0 640 480 \"H\" \":layout1x1::layout2x2::layout3x3::"
                                 "layout4x4::use_play_panel:\""));
        for (size_t monitor = 0; monitor < 2; ++monitor) {
            const StationProcess& station = *stations_[stationOf(i, monitor)];
            ASSERT_TRUE(host_.submit("sd:AddMonitorInfo \"" + pad(i) + "\" \"127.0.0.1\" " +
                                     std::to_string(station.port()) + " \"" + station.token() +
                                     "\" \"\" \"M" + std::to_string(monitor) + "\""));
        }
    }
    ASSERT_TRUE(waitAllLinked(60s)) << linkedPads() << " of " << padCount_ << " linked";
    sample(0);

    // Bounded in count, and in time for the long run.
    const size_t minimumRounds = 3;
    const auto until = Clock::now() + std::chrono::seconds(seconds_);
    size_t round = 1;
    for (; round <= 100000 && (round <= minimumRounds || Clock::now() < until); ++round) {
        operate(round);
        if (HasFatalFailure())
            break;
        // Every other round a station dies with SIGKILL and comes back; its
        // pads link to it again by themselves.
        if (round % 2 == 1) {
            const size_t s = round / 2 % stationCount_;
            restart(s);
            size_t expected = 0;
            for (size_t i = 0; i < padCount_; ++i)
                expected += stationOf(i, round % 2) == s ? 1 : 0;
            ASSERT_TRUE(host_.runUntil(
                [&] {
                    const json report = stations_[s]->state();
                    return report.is_object() && report["pads"] == expected;
                },
                15s))
                << stations_[s]->state()["pads"] << " of " << expected << " pads relinked";
            ++restarts_;
        }
        ASSERT_TRUE(waitAllLinked(15s)) << linkedPads() << " of " << padCount_ << " linked";
        sample(round);
    }
    writeSamples();
    std::cout << "soak: " << padCount_ << " pads on " << stationCount_ << " stations, " << round - 1
              << " rounds, " << restarts_ << " restarts survived" << std::endl;
    const size_t monitor = (round - 1) % 2; // where the last round left every pad

    // The last pad on each station acts alone: the station must show exactly that.
    for (size_t s = 0; s < stationCount_; ++s) {
        SCOPED_TRACE("station " + std::to_string(s));
        size_t last = 0;
        for (size_t i = 0; i < padCount_; ++i)
            if (stationOf(i, monitor) == s)
                last = i;
        host_.operatorActions().click(pad(last) + ".BtnPt3");
        ASSERT_TRUE(
            host_.runUntil([&] { return host_.model().find(pad(last) + ".LayoutD2")->shown(); }));
        // The seek goes to the active window: D2, once focused.
        host_.operatorActions().focus(pad(last) + ".LayoutD2");
        ASSERT_TRUE(host_.runUntil(
            [&] { return host_.hasStyle(pad(last) + ".LayoutD2", "SD_ActiveDisplayWindow"); }));
        host_.operatorActions().drop(
            pad(last) + ".LayoutD2", "CamDataDrop",
            host::buildDropPayload(DropKind::Camera,
                                   {{"sourceNo", std::to_string(last)}, {"address", "127.0.0.7"}}));
        host_.operatorActions().click(pad(last) + ".BtnBkwd5min");
        host_.settle();
        ASSERT_TRUE(host_.runUntil(
            [&] {
                const json set = stations_[s]->mainSet();
                return set.is_object() && set["layoutType"] == "3x3" &&
                       set["positions"]["D2"]["source"].is_object() &&
                       set["positions"]["D2"]["source"]["sourceNo"] == static_cast<int>(last) &&
                       set["positions"]["D2"]["lastSeek"].is_object();
            },
            10s))
            << stations_[s]->mainSet().dump();
        const json seek = stations_[s]->mainSet()["positions"]["D2"]["lastSeek"];
        EXPECT_EQ(seek["mode"], "Backward");
        EXPECT_EQ(seek["seconds"], 300);
    }

    // Flat: after the first round has warmed everything up, memory and
    // descriptors do not grow with the rounds.
    ASSERT_GE(samples_.size(), 3u);
    const Sample& warm = samples_[1];
    const Sample& end = samples_.back();
    EXPECT_LE(end.residentKiB, warm.residentKiB + warm.residentKiB / 4 + size_t{16} * 1024)
        << "resident memory grew from " << warm.residentKiB << " to " << end.residentKiB << " KiB";
    EXPECT_LE(end.descriptors, warm.descriptors + 2 * stationCount_)
        << "descriptors grew from " << warm.descriptors << " to " << end.descriptors;
}

} // namespace
} // namespace kx::systemtest
