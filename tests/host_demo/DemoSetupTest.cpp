// The demo's pad and stations get one site: every channel, pattern and tour
// the pad is given, the stations' catalogue holds alike, so its tours run.
#include "demo/DemoSetup.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "station/StateFile.h"
#include "station/StationState.h"

namespace kx::host {
namespace {

// Takes one site description and checks that both things made from it agree: the catalogue text,
// parsed into a station's state, and the startup lines for the pad. It walks the site's cameras,
// patterns and tours and looks each up by name on both sides. The check runs from the site
// outwards, so it says nothing of extra entries on either side.
TEST(DemoSetup, PadAndStationsGetTheSameSite) {
    const DemoSite site = demoSite();
    station::StationState catalogue;
    station::parseStateFile(demoStationCatalogue(site), catalogue);
    const std::vector<std::string> startup = demoStartupScript("Pad1", {}, site);
    auto told = [&](const std::string& word, const std::string& name) {
        return std::any_of(startup.begin(), startup.end(), [&](const std::string& line) {
            // The closing quote is part of the prefix, so a name does not match a longer one that
            // begins with it. The name is compared as it stands, without escaping.
            return line.starts_with("sd:" + word + " \"Pad1\" \"" + name + "\"");
        });
    };
    for (const DemoCamera& camera : site.cameras) {
        SCOPED_TRACE(camera.id);
        const NetworkVideoSourceRec* channel = catalogue.catalogue().getChannel(camera.id.c_str());
        // Ends the test on a missing entry, before the pointer is used.
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->address, camera.address);
        EXPECT_EQ(channel->label, camera.label);
        EXPECT_TRUE(told("AddChannel", camera.id));
    }
    for (const DemoPattern& pattern : site.patterns) {
        SCOPED_TRACE(pattern.name);
        const CctvPatternRec* stored = catalogue.catalogue().getPattern(pattern.name.c_str());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->channels, pattern.channels);
        EXPECT_TRUE(told("AddPattern", pattern.name));
    }
    for (const DemoTour& tour : site.tours) {
        SCOPED_TRACE(tour.name);
        const CctvTourRec* stored = catalogue.catalogue().getTour(tour.name.c_str());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->items, tour.items);
        EXPECT_EQ(stored->tourParam1, tour.dwell);
        EXPECT_TRUE(told("AddTour", tour.name));
        // It has something to show on a station.
        EXPECT_EQ(catalogue.switchTour("VidframeMain", tour.name, 0).outcome,
                  station::TourStart::Outcome::Started);
    }
}

} // namespace
} // namespace kx::host
