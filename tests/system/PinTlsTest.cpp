// Pins over TLS between the real programs: a vidframe-station with a pair
// from `screendeck-host tls-init` and a host that pins the fingerprint it
// printed (or trusts the certificate as its CA) links, reports the grid
// back, and refuses a station whose certificate is another; and the
// configuration errors of both programs, each exit 2 naming what is wrong.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "PadHost.h"
#include "StationProcess.h"
#include "TlsPair.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class PinTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("sd-pintls-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "other");
        const TlsPair own = makeTlsPair(dir_);
        fingerprint_ = own.fingerprint;
        otherFingerprint_ = makeTlsPair(dir_ / "other").fingerprint;
        certificate_ = own.certificate;
        key_ = own.key;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static host::StationTrustConfig entry(uint16_t port, tls::PeerCheck check) {
        return {{"127.0.0.1", port}, std::move(check)};
    }

    std::filesystem::path dir_;
    std::string certificate_, key_, fingerprint_, otherFingerprint_;
};

TEST_F(PinTlsTest, AHostLinksToATlsStationItTrustsAndRefusesAnother) {
    StationProcess station("tls-lobby-token", 0,
                           {"--tls-certificate", certificate_, "--tls-key", key_});
    ASSERT_TRUE(station.isUp()) << station.errorOutput();
    const struct {
        const char* what;
        tls::PeerCheck check;
        bool links;
    } cases[] = {
        {"pinned as tls-init printed it", {"", *tls::parseFingerprint(fingerprint_)}, true},
        {"its certificate as the CA", {certificate_, ""}, true},
        {"another pin", {"", *tls::parseFingerprint(otherFingerprint_)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PadHost host({entry(station.port(), c.check)});
        host.addPad("Gate");
        host.addMonitor("Gate", "Lobby", station.port(), station.token());
        if (!c.links) {
            EXPECT_FALSE(host.waitConnected("Gate", 1500ms));
            continue;
        }
        ASSERT_TRUE(host.waitConnected("Gate"));
        // The station's first layout report came back over the same link.
        EXPECT_TRUE(host.runUntil([&] {
            const auto* block = host.model().find("Gate.MonitorPattern");
            return block != nullptr && block->grid().x == 2 && block->grid().y == 2;
        }));
    }
}

TEST_F(PinTlsTest, ConfigurationErrorsNameWhatIsWrong) {
    std::ofstream(dir_ / "garbage.key") << "no key here\n";
    const std::string garbage = (dir_ / "garbage.key").string();
    const std::string badCa = (dir_ / "bad-ca.toml").string();
    std::ofstream(badCa) << "[[station]]\naddress = \"wall1.site.example:7100\"\n"
                            "ca = \"missing-ca.crt\"\n";
    struct Case {
        std::vector<std::string> argv;
        const char* says;
    };
    // 192.0.2.0/24 is for documentation: refused before any bind.
    const Case cases[] = {
        {{SD_STATION_PROGRAM, "--listen", "192.0.2.7:7100", "--token", "t"},
         "reaches beyond this machine: give --tls-certificate and --tls-key"},
        {{SD_STATION_PROGRAM, "--tls-certificate", certificate_}, "go together"},
        {{SD_STATION_PROGRAM, "--tls-certificate", certificate_, "--tls-key", garbage},
         "--tls-key: "},
        {{SD_HOST_PROGRAM, "run", "--config", badCa}, "missing-ca.crt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ChildProcess child(c.argv);
        const std::string output = child.readAll(10s);
        EXPECT_EQ(child.wait(10s), 2);
        EXPECT_THAT(output + child.errorOutput(), HasSubstr(c.says));
    }
}

} // namespace
} // namespace kx::systemtest
