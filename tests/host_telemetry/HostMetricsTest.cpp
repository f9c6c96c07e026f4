// The host's metrics: a link's counters through losses, re-points and
// reconnects, its watchers, and labels that stay valid whatever bytes a pad
// or station name holds.
#include "telemetry/HostMetrics.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/Scrape.h"

namespace kx::host {
namespace {

using test::scrapeValue;

TEST(LinkMetricsTest, LossesAndReconnectsAreToldFromRePoints) {
    boost::asio::io_context io;
    HostMetrics metrics(io);
    std::vector<bool> seen;
    auto watch = metrics.watchLinks([&](const std::string& pad, const LinkMetrics& link) {
        EXPECT_EQ(pad, "Gate");
        seen.push_back(link.isUp());
    });
    LinkMetrics& link = metrics.link("Gate");
    const struct {
        const char* step;
        bool up;            // linked() when true, else unlinked(losses)
        uint64_t losses;    // the pin's count of links lost so far
        double lossesTotal; // then
        double reconnects;  // then
    } steps[] = {
        {"first link", true, 0, 0, 0},
        {"re-pointed to another station", false, 0, 0, 0},
        {"linked there", true, 0, 0, 0},
        {"station died", false, 1, 1, 0},
        {"back", true, 1, 1, 1},
        {"died twice while the event was on its way", false, 3, 3, 1},
        {"back again", true, 3, 3, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.up)
            link.linked();
        else
            link.unlinked(s.losses);
        const std::string scrape = metrics.program().registry().scrape();
        EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_up{pad="Gate"})"), s.up ? 1 : 0);
        EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_losses_total{pad="Gate"})"),
                  s.lossesTotal);
        EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_reconnects_total{pad="Gate"})"),
                  s.reconnects);
        EXPECT_EQ(link.isUp(), s.up);
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true, false, true}));
}

TEST(HostMetricsTest, NamesFromOutsideBecomeValidLabels) {
    boost::asio::io_context io;
    HostMetrics metrics(io);
    // A big5 pad name, and a station address with a quote and a line break.
    metrics.link("\xa5\x78\xa5\x5f").linked();
    auto hook = metrics.program().registry().onScrape(
        [&] { metrics.addPin("127.0.0.1\"\n:7001", "connected"); });
    const std::string scrape = metrics.program().registry().scrape();
    EXPECT_EQ(scrapeValue(scrape, R"(screendeck_link_up{pad="\\xa5x\\xa5_"})"), 1) << scrape;
    EXPECT_EQ(scrapeValue(scrape, R"(screendeck_pads)"), 1);
    const test::PromtoolResult lint = test::promtoolCheck(scrape);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.output, "");
}

} // namespace
} // namespace kx::host
