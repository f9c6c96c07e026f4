// What Prometheus would see: screendeck-host and vidframe-station as a user
// runs them, an operator session over the control port, and then /metrics and
// /healthz of each program, through their web ports with the bearer token.
// The counters follow the session, and promtool finds nothing in the scrapes.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LoopbackClient.h"
#include "PollDeadline.h"
#include "RunningHost.h"
#include "support/Scrape.h"
#include "support/WebTestClient.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;
using test::scrapeValue;

// Each program has one token for commands and another for its web port, and all four differ, so a
// token accepted in the wrong place shows up as a failure.
constexpr const char* kScrapeControlToken = "ctl-scrape-0123456789";
constexpr const char* kWebToken = "web-scrape-0123456789abcdef";
constexpr const char* kStationToken = "lobby-scrape-0123456789";
constexpr const char* kWallToken = "wall-scrape-0123456789abcdef";

// GET with the token as Prometheus sends it (none when empty).
auto httpGet(uint16_t port, const std::string& target, const std::string& token) {
    std::map<std::string, std::string> headers;
    if (!token.empty())
        headers["Authorization"] = "Bearer " + token;
    return test::WebTestClient(port).request(target, headers);
}

// The series' value in the program's metrics; null while it does not answer.
std::optional<double> scraped(uint16_t port, const std::string& token, const std::string& series) {
    // A refused or broken connection becomes an empty result and not an error, so callers can poll
    // a program that is not ready yet.
    try {
        return scrapeValue(httpGet(port, "/metrics", token).body(), series);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The number after "127.0.0.1:" in a line, 0 when there is none.
uint16_t portIn(const std::string& line) {
    const std::string marker = "127.0.0.1:";
    const size_t at = line.find(marker);
    return at == std::string::npos
               ? 0
               : static_cast<uint16_t>(std::atoi(line.c_str() + at + marker.size()));
}

// Runs both programs as separate processes. The station's two ports are known after SetUp, but the
// host's web port is known only once a pad has been announced, so the test itself fills it in.
class Scrape : public ::testing::Test {
protected:
    void SetUp() override {
        // Both listeners ask for port 0, so the ports really taken have to be read from the
        // station's output.
        station_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{SD_STATION_PROGRAM, "--listen", "127.0.0.1:0", "--web",
                                     "127.0.0.1:0", "--state", stateFile_.string()},
            std::vector<std::string>{std::string("VIDFRAME_STATION_TOKEN=") + kStationToken,
                                     std::string("VIDFRAME_STATION_WEB_TOKEN=") + kWallToken});
        // The order of the two reads matters: the command listener's line comes first and the web
        // port's second.
        const auto listening = station_->readLine(10s);
        const auto wall = station_->readLine(10s);
        ASSERT_TRUE(listening && wall) << station_->errorOutput();
        stationPort_ = portIn(*listening);
        wallPort_ = portIn(*wall);
        ASSERT_TRUE(stationPort_ != 0 && wallPort_ != 0) << *listening << "\n" << *wall;

        ASSERT_TRUE(host_.start(kScrapeControlToken, {"--web-token-file", webToken_.path()}))
            << host_.process().errorOutput();
    }

    void TearDown() override {
        // The process object goes before the file, since a station still running could write its
        // state again after the removal.
        station_.reset();
        std::filesystem::remove(stateFile_);
    }

    // Polls a program's metrics until the series has the value.
    static bool shows(uint16_t port, const char* token, const std::string& series, double value) {
        // Looks for the exact value every 20 ms for up to 10 seconds. An empty result equals no
        // number, so an unanswered scrape just means another try. A counter that has already
        // passed the value never matches, so wait only for values it will rest at.
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (scraped(port, token, series) == value)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Usable only after the test has set webPort_ from the pad's announcement.
    bool hostShows(const std::string& series, double value) {
        return shows(webPort_, kWebToken, series, value);
    }

    std::unique_ptr<ChildProcess> station_;
    uint16_t stationPort_ = 0;
    uint16_t wallPort_ = 0;
    // The process id keeps test runs that go on side by side from sharing a state file.
    std::filesystem::path stateFile_ = std::filesystem::temp_directory_path() /
                                       ("sd-scrape-" + std::to_string(::getpid()) + ".state");
    // Declared before host_, so the token file is still there until the host object has been
    // destroyed.
    TempFile webToken_{kWebToken};
    RunningHost host_{RunningHost::Widgets::Web};
    uint16_t webPort_ = 0;
};

// One session drives the counters of both programs: a pad, a monitor, a pattern, its use, and one
// unknown command. The waits before each scrape matter, because the expectations after it read a
// single saved body and are not retried.
TEST_F(Scrape, CountersFollowAnOperatorSessionAndPromtoolAcceptsThem) {
    auto client = host_.open();
    client->send("sd:AddScreenDeckWindow \"Pad1\" 0 0 640 480 \"H\" "
                 "\":layout1x1::layout2x2::layout3x3::layout4x4:\"\n");
    // The pad's page is announced with the web port.
    const auto announced = host_.process().readLine(10s);
    ASSERT_TRUE(announced && announced->rfind("pad Pad1: ", 0) == 0)
        << host_.process().errorOutput();
    // The web server took a free port of its own, and this announcement is where the test learns
    // it.
    webPort_ = portIn(*announced);
    ASSERT_NE(webPort_, 0);

    client->send("sd:AddMonitorInfo \"Pad1\" \"127.0.0.1\" " + std::to_string(stationPort_) +
                 " \"" + kStationToken + "\" \"\" \"Lobby\"\n");
    // The pattern is sent only once the link is up, so that there is a station to receive the
    // layout.
    ASSERT_TRUE(hostShows("screendeck_link_up{pad=\"Pad1\"}", 1)) << host_.process().errorOutput();
    client->send("sd:AddPattern \"Pad1\" \"Wide\" \"Wide view\" \"3x3\" \"\" \"CamB\"\n");
    // "Wide" is a 3x3 pattern, and choosing it is the single layout change that the station is
    // expected to count below.
    client->send("sd:SetPatternOfActiveMonitor \"Pad1\" \"Wide\"\n");
    // A command the module does not know is refused.
    client->send("sd:NoSuchCommand 1\n");
    std::optional<std::string> reply;
    // Skips whatever the earlier commands brought back and stops at the first error. A timeout
    // also ends the loop, with no reply, and the assertion after it catches that.
    do
        reply = client->readLine(5s);
    while (reply && reply->rfind("@error", 0) != 0);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(hostShows(R"(screendeck_commands_rejected_total{reason="unknown_command"})", 1));

    const auto host = httpGet(webPort_, "/metrics", kWebToken);
    ASSERT_EQ(host.result_int(), 200u);
    EXPECT_EQ(host[boost::beast::http::field::content_type],
              "text/plain; version=0.0.4; charset=utf-8");
    // The 5 is the number of sd commands this client sent: AddScreenDeckWindow, AddMonitorInfo,
    // AddPattern, SetPatternOfActiveMonitor and NoSuchCommand. The refused one counts as received
    // too. "Ctrl" is the name the client gave when it opened the session.
    const struct {
        std::string series;
        double value;
    } hostExpected[] = {
        {"screendeck_pads", 1},
        {R"(screendeck_pins{state="connected",station="127.0.0.1:)" + std::to_string(stationPort_) +
             "\"}",
         1},
        {R"(screendeck_commands_received_total{endpoint="Ctrl",service="sd"})", 5},
        {R"(screendeck_link_losses_total{pad="Pad1"})", 0},
        {"screendeck_control_clients", 1}, // the session stays open after a refusal
    };
    for (const auto& e : hostExpected) {
        SCOPED_TRACE(e.series);
        EXPECT_EQ(scrapeValue(host.body(), e.series), e.value) << host.body();
    }
    // The pad told its station of the layout, and heard back from it.
    EXPECT_GT(scrapeValue(host.body(),
                          R"(screendeck_commands_sent_total{endpoint="VfCtrl",service="sd"})"),
              0);
    EXPECT_GT(scrapeValue(host.body(),
                          R"(screendeck_commands_received_total{endpoint="VfCtrl",service="sd"})"),
              0);
    EXPECT_GE(scrapeValue(host.body(), "screendeck_web_clients"), 1) << "the scrape itself";
    const test::PromtoolResult lint = test::promtoolCheck(host.body());
    EXPECT_EQ(lint.status, 0);
    // The output is checked besides the status, so a remark printed along with a zero status fails
    // the test too.
    EXPECT_EQ(lint.output, "");

    const auto health = httpGet(webPort_, "/healthz", kWebToken);
    EXPECT_EQ(health.result_int(), 200u);
    EXPECT_EQ(health.body(), "ok\n");
    // A missing token and a wrong one get the same answer.
    EXPECT_EQ(httpGet(webPort_, "/metrics", "").result_int(), 403u);
    EXPECT_EQ(httpGet(webPort_, "/metrics", "wrong").result_int(), 403u);

    // The station saw the pad link, the 3x3 layout, and commands it applied.
    ASSERT_TRUE(shows(wallPort_, kWallToken, "vidframe_layout_changes_total", 1));
    const auto station = httpGet(wallPort_, "/metrics", kWallToken);
    ASSERT_EQ(station.result_int(), 200u);
    EXPECT_EQ(scrapeValue(station.body(), "vidframe_pads"), 1) << station.body();
    EXPECT_EQ(scrapeValue(station.body(), "vidframe_layout_changes_total"), 1);
    EXPECT_GT(scrapeValue(station.body(), "vidframe_commands_applied_total"), 0);
    EXPECT_EQ(
        scrapeValue(station.body(), R"(vidframe_commands_rejected_total{reason="malformed"})"), 0);
    EXPECT_EQ(scrapeValue(station.body(), R"(vidframe_link_refusals_total{reason="bad_token"})"),
              0);
    EXPECT_EQ(scrapeValue(station.body(), "vidframe_state_write_failures_total"), 0);
    // How many times the file is written is not fixed, so any count from 1 up will do. That is why
    // shows, which wants an exact value, isn't used here. No answer counts as 0.
    const auto saved = [&] {
        return scraped(wallPort_, kWallToken, "vidframe_state_writes_total").value_or(0) >= 1;
    };
    const auto deadline = Clock::now() + 10s;
    while (!saved() && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // Asks once more after the loop, which may have ended by the deadline.
    EXPECT_TRUE(saved()) << "the session's changes reach the state file";
    const test::PromtoolResult stationLint = test::promtoolCheck(station.body());
    EXPECT_EQ(stationLint.status, 0);
    EXPECT_EQ(stationLint.output, "");
    EXPECT_EQ(httpGet(wallPort_, "/healthz", kWallToken).body(), "ok\n");
    EXPECT_EQ(httpGet(wallPort_, "/metrics", kWebToken).result_int(), 403u)
        << "another program's token";
}

// Works on a copy in a directory of its own, so the token file can be put beside the configuration
// without touching the examples.
TEST(ScrapeConfiguration, TheReadmesPrometheusConfigurationIsValid) {
    if (std::string(SD_PROMTOOL).empty())
        GTEST_FAIL() << "promtool not found: install Debian's prometheus package";
    // promtool wants the token file the configuration names beside it.
    const auto dir =
        std::filesystem::temp_directory_path() / ("sd-prometheus-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(SD_EXAMPLES_DIR) + "/prometheus.yml",
                               dir / "prometheus.yml",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(dir / "demo-web-token") << "0123456789abcdef\n";
    // The quotes keep a path with spaces in one piece for the shell. promtool's output is dropped,
    // so the exit status alone decides, and the command is printed on failure for running by hand.
    const std::string command = std::string(SD_PROMTOOL) + " check config '" +
                                (dir / "prometheus.yml").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kx::systemtest
