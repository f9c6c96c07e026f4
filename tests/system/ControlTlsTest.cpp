// The control port over TLS between the real programs: `run` with a pair
// from `screendeck-host tls-init`, and `control` checking the host's
// certificate by its fingerprint or as its CA before the token goes out; a
// wrong pin, a client in clear, and a port beyond loopback without TLS are
// each refused with the reason.
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LoopbackClient.h"
#include "RunningHost.h"
#include "TlsPair.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr const char* kToken = "ctl-tls-0123456789";

class ControlTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("sd-controltls-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "other");
        own_ = makeTlsPair(dir_);
        other_ = makeTlsPair(dir_ / "other");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    TlsPair own_, other_;
};

TEST_F(ControlTlsTest, TheClientReachesATlsPortItTrustsAndNoOther) {
    RunningHost run;
    ASSERT_TRUE(run.start(
        kToken, {"--control-tls-certificate", own_.certificate, "--control-tls-key", own_.key}))
        << run.process().errorOutput();
    const std::string address = "127.0.0.1:" + std::to_string(run.port());
    TempFile session("sd:SetConfigInt \"default_live_port\" 7001\n");
    const struct {
        const char* what;
        std::vector<std::string> check;
        int exit;
        const char* says; // on standard output for 0, else on standard error
    } cases[] = {
        {"pinned as tls-init printed it", {"--fingerprint", own_.fingerprint}, 0, "ok\n"},
        {"its certificate as the CA", {"--ca", own_.certificate}, 0, "ok\n"},
        {"another pin", {"--fingerprint", other_.fingerprint}, 2, "is not the one pinned"},
        {"another CA", {"--ca", other_.certificate}, 2, "is not trusted"},
        {"in clear", {}, 2, "closed the connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{
            "/bin/sh",       "-c",           "f=$1; shift; exec \"$0\" \"$@\" < \"$f\"",
            SD_HOST_PROGRAM, session.path(), "control",
            address};
        argv.insert(argv.end(), c.check.begin(), c.check.end());
        ChildProcess client(argv, {std::string("SCREENDECK_CONTROL_TOKEN=") + kToken});
        const std::string output = client.readAll(10s);
        EXPECT_EQ(client.wait(10s), c.exit) << client.errorOutput();
        EXPECT_THAT(c.exit == 0 ? output : client.errorOutput(), HasSubstr(c.says));
    }
    // Nothing is answered in clear, not even a refusal.
    LoopbackClient plain(run.port());
    plain.send(std::string("@open \"Ctrl\" \"") + kToken + "\" \"\" \"\"\n");
    EXPECT_NE(plain.readLine(2s), "@ok");
    // The token never went into the host's log, over TLS or in clear.
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait(10s), 0);
    EXPECT_EQ(run.process().errorOutput().find(kToken), std::string::npos);
}

TEST_F(ControlTlsTest, APortBeyondLoopbackNeedsTlsToStart) {
    // 192.0.2.0/24 is for documentation: refused before any bind.
    const std::string listen = "[control]\nendpoint = \"sd.Ctrl\"\nlisten = \"192.0.2.7:7700\"\n"
                               "token = \"t\"\n";
    TempFile config(listen);
    ChildProcess host({SD_HOST_PROGRAM, "run", "--config", config.path()});
    EXPECT_EQ(host.wait(10s), 2);
    EXPECT_EQ(host.errorOutput(),
              "screendeck-host run: the control port on 192.0.2.7:7700 would be beyond loopback "
              "without TLS: give [control] tls_certificate and tls_key (or "
              "--control-tls-certificate and --control-tls-key), or listen on 127.0.0.1\n");
    // The client does not send a token in clear beyond loopback either.
    ChildProcess client({SD_HOST_PROGRAM, "control", "192.0.2.7:7700"},
                        {std::string("SCREENDECK_CONTROL_TOKEN=") + kToken});
    EXPECT_EQ(client.wait(10s), 2);
    EXPECT_THAT(client.errorOutput(), HasSubstr("beyond loopback speaks TLS only"));
}

} // namespace
} // namespace kx::systemtest
