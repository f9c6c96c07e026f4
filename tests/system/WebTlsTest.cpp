// TLS on the programs' web ports: a station's wall over HTTPS with a pair
// from `screendeck-host tls-init`, and the configuration errors of both
// programs (files that do not load, half a pair, beyond loopback without
// TLS, from the command line or the host's configuration), each exit 2
// naming the option.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "support/TlsTestClient.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Makes a fresh certificate and key with the real tls-init before each test, in a folder that goes
// away afterwards. Tests put their own broken or missing files beside them.
class WebTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time apart. An id can
        // come round again, so leftovers under the same name are removed first.
        dir_ = std::filesystem::temp_directory_path() /
               ("sd-webtls-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ChildProcess init(
            {SD_HOST_PROGRAM, "tls-init", "--name", "127.0.0.1", "--out", dir_.string()});
        init.readAll(10s);
        ASSERT_EQ(init.wait(10s), 0) << init.errorOutput();
        // tls-init names both files after the value of --name.
        certificate_ = (dir_ / "127.0.0.1.crt").string();
        key_ = (dir_ / "127.0.0.1.key").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string certificate_, key_;
};

TEST_F(WebTlsTest, AStationServesItsWallOverHttpsOnly) {
    ChildProcess station({SD_STATION_PROGRAM, "--web", "127.0.0.1:0", "--name", "Lobby",
                          "--web-tls-certificate", certificate_, "--web-tls-key", key_});
    // The station prints this line before the wall's, so it has to be read first for the next one
    // to be the wall's.
    ASSERT_TRUE(station.readLine(10s)); // listening ...
    const std::optional<std::string> wall = station.readLine(10s);
    ASSERT_TRUE(wall) << station.errorOutput();
    ASSERT_THAT(*wall, StartsWith("wall Lobby: https://127.0.0.1:"));
    const std::string address = wall->substr(wall->find("https://127.0.0.1:") + 18);
    const auto port = static_cast<uint16_t>(std::stoi(address));
    // The token runs from behind the 7 characters of "#token=" to the end of the line, so it has
    // to stay the last thing printed there.
    const std::string token = wall->substr(wall->find("#token=") + 7);

    test::TlsTestClient client(port, certificate_);
    // The page itself is asked for without the token; only the state request below carries it.
    EXPECT_EQ(client.request("/wall/").result_int(), 200);
    const auto state = client.request("/wall/state", {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(state.result_int(), 200);
    EXPECT_THAT(state.body(), HasSubstr("\"station\":\"Lobby\""));
}

TEST_F(WebTlsTest, ConfigurationErrorsNameTheOption) {
    std::ofstream(dir_ / "garbage.key") << "no key here\n";
    const std::string missing = (dir_ / "missing.key").string();
    const std::string garbage = (dir_ / "garbage.key").string();
    const std::string wide = (dir_ / "wide.toml").string();
    // Gives the host its address by configuration instead of the command line.
    std::ofstream(wide) << "[web]\nlisten = \"0.0.0.0:0\"\n";
    struct Case {
        std::vector<std::string> argv;
        const char* says;
    };
    // Each command line has one thing wrong, and the text beside it has to point at that. The
    // second passes the key file for both options: it is fine as a key, so the complaint must name
    // the certificate option.
    const Case cases[] = {
        {{SD_STATION_PROGRAM, "--web", "127.0.0.1:0", "--web-tls-certificate", certificate_,
          "--web-tls-key", missing},
         "--web-tls-key: "},
        {{SD_STATION_PROGRAM, "--web", "127.0.0.1:0", "--web-tls-certificate", key_,
          "--web-tls-key", key_},
         "--web-tls-certificate: "},
        {{SD_STATION_PROGRAM, "--web", "127.0.0.1:0", "--web-tls-certificate", certificate_},
         "go together"},
        {{SD_STATION_PROGRAM, "--web", "0.0.0.0:0"},
         "beyond loopback without TLS: give --web-tls-certificate and --web-tls-key"},
        {{SD_HOST_PROGRAM, "demo", "--web-tls-certificate", certificate_, "--web-tls-key", garbage},
         "--web-tls-key: "},
        {{SD_HOST_PROGRAM, "demo", "--web", "0.0.0.0:0", "--no-video"},
         "beyond loopback without TLS: give --web-tls-certificate and --web-tls-key"},
        {{SD_HOST_PROGRAM, "run", "--config", wide}, "0.0.0.0:0 would be beyond loopback"},
        // TLS alone is not enough: people log in, with the users file.
        {{SD_STATION_PROGRAM, "--web", "0.0.0.0:0", "--web-tls-certificate", certificate_,
          "--web-tls-key", key_},
         "beyond loopback without operator accounts: give --users"},
        {{SD_HOST_PROGRAM, "demo", "--web", "0.0.0.0:0", "--no-video", "--web-tls-certificate",
          certificate_, "--web-tls-key", key_},
         "beyond loopback without operator accounts: give --web-users"},
        {{SD_HOST_PROGRAM, "demo", "--web-users", (dir_ / "absent" / "users.toml").string()},
         "users.toml"},
        {{SD_STATION_PROGRAM, "--users", (dir_ / "users.toml").string()}, "give --web too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ChildProcess child(c.argv);
        // Bounded, so a program that starts by mistake fails the exit code check instead of
        // hanging the test.
        const std::string output = child.readAll(10s);
        EXPECT_EQ(child.wait(10s), 2);
        // Both streams are searched together, so it does not matter which one carries the message.
        EXPECT_THAT(output + child.errorOutput(), HasSubstr(c.says));
    }
}

} // namespace
} // namespace kx::systemtest
