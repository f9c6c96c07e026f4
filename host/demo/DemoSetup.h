// The host of the demo (and of the system tests): ScreenDeck as "sd" with the
// headless widget service, the helper and the socket service, and "sd.Ctrl" as
// control endpoint; and the startup script of the demo's pad.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/HostConfig.h"

namespace kx::host {

// The same services and wiring as examples/host.toml, without a startup script
// and without a control listener; its last table is [control], so a line
// appended to the text (listen = ...) lands there.
const char* standardHostToml();
HostConfig standardHostConfig();

struct DemoMonitor {
    std::string name;  // shown in the pad's monitor list
    uint16_t port = 0; // on 127.0.0.1
    std::string token; // the station's access token, sent as the pin's first remote argument
};

// A channel of the demo and the camera it shows, on a loopback address.
struct DemoCamera {
    std::string id; // the channel's sourceId
    std::string address;
    std::string label;
    int32_t sourceNo = 0;
    uint16_t livePort = 3514;
    uint16_t playbackPort = 60006;
};

// CamA to CamD on 127.0.0.11 to 127.0.0.14.
std::vector<DemoCamera> demoCameras();

struct DemoPattern {
    std::string name;
    std::string label; // in the pad's list
    std::string patternType;
    std::vector<std::string> channels; // D1 first
};

struct DemoTour {
    std::string name;
    std::string label; // in the pad's list
    int dwell = 0;     // seconds per step
    int rounds = 0;    // 0: until stopped
    std::vector<std::string> items;
};

// The site the demo's pad and stations share: one definition of each channel,
// pattern and tour.
struct DemoSite {
    std::vector<DemoCamera> cameras;
    std::vector<DemoPattern> patterns;
    std::vector<DemoTour> tours;
};

// The cameras of demoCameras, the patterns "Quad" (2x2) and "Single" (1x1)
// and the tour "Rounds" over them.
DemoSite demoSite();

// Opens the pad with every layout button and the playback panel, lists the
// monitors (the first is selected), and gives it the site's channels,
// patterns and tours.
std::vector<std::string> demoStartupScript(const std::string& pad,
                                           const std::vector<DemoMonitor>& monitors,
                                           const DemoSite& site = demoSite());

// The site's catalogue as a station takes it (StationOptions::catalogue).
std::string demoStationCatalogue(const DemoSite& site = demoSite());

} // namespace kx::host
