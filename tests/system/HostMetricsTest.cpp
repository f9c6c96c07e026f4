// The host's link and command metrics against real stations: a pad that
// switches monitors is not counted as losing its link, one whose station dies
// is, and the pin's return counts as a reconnect.
#include <gtest/gtest.h>

#include "PadHost.h"
#include "StationProcess.h"
#include "support/Scrape.h"

namespace kx::systemtest {
namespace {

using test::scrapeValue;

// Takes one pad through a switch of monitors, the death of its station and that station's return,
// and scrapes the host's metrics after each step. Each step first waits for a sign on the pad's
// top bar, because the host's loop runs only while the test steps it. The counts build on one
// another: the switch must leave the losses at 0 for the kill alone to make them 1.
TEST(HostMetrics, LinkCountersTellLossesFromMonitorSwitches) {
    StationProcess lobby("lobby-token");
    StationProcess yard("yard-token");
    ASSERT_TRUE(lobby.isUp() && yard.isUp());
    PadHost host;
    host.addPad("Gate");
    host.addMonitor("Gate", "Lobby", lobby.port(), lobby.token());
    host.addMonitor("Gate", "Yard", yard.port(), yard.token());
    ASSERT_TRUE(host.waitConnected("Gate"));
    const std::string lobbyPins = R"(screendeck_pins{state="connected",station="127.0.0.1:)" +
                                  std::to_string(lobby.port()) + "\"}";
    std::string scrape = host.scrape();
    EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_up{pad="Gate"})"), 1);
    EXPECT_EQ(scrapeValue(scrape, lobbyPins), 1) << scrape;
    EXPECT_EQ(scrapeValue(scrape, "screendeck_pads"), 1);

    // Index 1 is Yard, the second monitor added.
    host.operatorActions().select("Gate.MonitorList", 1);
    // The bar must name Yard's port first: the pad is already connected to Lobby, so waitConnected
    // alone could return on the old link.
    ASSERT_TRUE(host.runUntil([&] {
        return host.model().find("Gate.TopBar")->text().find(std::to_string(yard.port())) !=
               std::string::npos;
    }));
    ASSERT_TRUE(host.waitConnected("Gate"));
    scrape = host.scrape();
    EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_losses_total{pad="Gate"})"), 0);
    EXPECT_EQ(scrapeValue(scrape, lobbyPins), 0) << "a station no pin points at stays, at zero";

    // Kept for the restart, which must listen on the same port for the pin to find it.
    const uint16_t port = yard.port();
    yard.kill();
    ASSERT_TRUE(host.runUntil([&] { return host.hasStyle("Gate.TopBar", "SD_InfoBar"); }));
    scrape = host.scrape();
    EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_up{pad="Gate"})"), 0);
    EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_losses_total{pad="Gate"})"), 1);
    EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_reconnects_total{pad="Gate"})"), 0);

    StationProcess restarted(yard.token(), port);
    ASSERT_TRUE(restarted.isUp()) << restarted.errorOutput();
    ASSERT_TRUE(host.waitConnected("Gate", std::chrono::seconds(10)));
    scrape = host.scrape();
    EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_up{pad="Gate"})"), 1);
    EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_reconnects_total{pad="Gate"})"), 1);
    // The pad's lines to its stations and their reports back.
    EXPECT_GT(
        scrapeValue(scrape, R"(screendeck_commands_sent_total{endpoint="VfCtrl",service="sd"})"),
        0);
    EXPECT_GT(scrapeValue(scrape,
                          R"(screendeck_commands_received_total{endpoint="VfCtrl",service="sd"})"),
              0);
    EXPECT_EQ(test::promtoolCheck(scrape).output, "");
}

} // namespace
} // namespace kx::systemtest
