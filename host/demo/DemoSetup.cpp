// The demo's host configuration, its site and the startup script and
// station catalogue made from it.
#include "demo/DemoSetup.h"

#include "station/StateFile.h"
#include "station/StationState.h"

namespace kx::host {
namespace {

// Each end of a [[connect]] is written service.endpoint, with the service named by a [[service]]
// table above. Renaming a service therefore also means changing the connects, the helper's options
// and the control endpoint.
constexpr const char* kStandardHost = R"(
[[module]]
name = "ScreenDeck"

[[service]]
name = "sd"
module = "ScreenDeck"
class = "ScreenDeck"

[[service]]
name = "widgets"
module = "host"
class = "HeadlessWidgets"

[[service]]
name = "helper"
module = "host"
class = "SdHelper"
options = { screendeck = "sd", widgets = "widgets.Pk", sockets = "sockets" }

[[service]]
name = "sockets"
module = "host"
class = "AsyncSocket"

[[connect]]
from = "sd.PkCtrl"
to = "widgets.Pk"
via = "peer"

[[connect]]
from = "sd.HelperCtrl"
to = "helper.Ctrl"

[[connect]]
from = "sd.AsCtrl"
to = "sockets.Ctrl"

[control]
endpoint = "sd.Ctrl"
)";

// What every demo channel has alike.
constexpr int32_t kCommandPort = 80;
// Together with the ports, the user name makes ChannelDragSources deliver drops of these channels
// as the Ex kinds.
constexpr const char* kUserName = "admin";
constexpr const char* kStreamQuality = "Best";

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Each name quoted, a space before each.
std::string quotedList(const std::vector<std::string>& names) {
    // {"CamA", "CamB"} becomes a space, "CamA", a space and "CamB", so the result can follow the
    // previous argument directly. An empty list adds nothing, not even a blank.
    std::string list;
    for (const std::string& name : names) {
        list += ' ';
        list += quoted(name);
    }
    return list;
}

} // namespace

const char* standardHostToml() { return kStandardHost; }

// Parses the text anew on each call, so every caller gets a configuration of its own to change.
HostConfig standardHostConfig() { return parseHostConfig(kStandardHost, ".", "<standard host>"); }

std::vector<DemoCamera> demoCameras() {
    // The ports are left out and keep their defaults, 3514 and 60006. All cameras can share them
    // because each has a loopback address of its own.
    return {
        {"CamA", "127.0.0.11", "Entrance", 1},
        {"CamB", "127.0.0.12", "Car park", 2},
        {"CamC", "127.0.0.13", "Loading bay", 3},
        {"CamD", "127.0.0.14", "Reception", 4},
    };
}

DemoSite demoSite() {
    // Patterns name cameras by id and the tour names patterns by name. Nothing here checks these
    // references, so a renamed camera or pattern must be changed in each place that lists it.
    return {
        demoCameras(),
        {{"Quad", "Four corners", "2x2", {"CamA", "CamB", "CamC", "CamD"}},
         {"Single", "Entrance only", "1x1", {"CamA"}}},
        {{"Rounds", "Night rounds", 10, 0, {"Quad", "Single"}}},
    };
}

namespace {

// Both the pad's script and the stations' catalogue take their channels from here, which keeps the
// two alike. The password stays unset, matching the empty argument in the script.
NetworkVideoSourceRec channelRecord(const DemoCamera& camera) {
    NetworkVideoSourceRec channel;
    channel.sourceId = camera.id;
    channel.address = camera.address;
    channel.livePort = camera.livePort;
    channel.playbackPort = camera.playbackPort;
    channel.cmdPort = kCommandPort;
    channel.userName = kUserName;
    channel.label = camera.label;
    channel.sourceNo = camera.sourceNo;
    channel.streamQuality = kStreamQuality;
    return channel;
}

} // namespace

std::vector<std::string> demoStartupScript(const std::string& pad,
                                           const std::vector<DemoMonitor>& monitors,
                                           const DemoSite& site) {
    const std::string p = quoted(pad);
    std::vector<std::string> lines;
    // The order of the lines matters: the pad is opened before anything is given to it, channels
    // come before the patterns that show them, and patterns before the tours that step through
    // them.
    lines.push_back("sd:AddScreenDeckWindow " + p + " 0 0 800 600 \"demo\" " +
                    "\":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:\"");
    for (const DemoMonitor& m : monitors)
        lines.push_back("sd:AddMonitorInfo " + p + " \"127.0.0.1\" " + std::to_string(m.port) +
                        " " + quoted(m.token) + " \"\" " + quoted(m.name));
    // A channel: sourceId, address, live, playback and command port, user,
    // password (none in the demo), label, sourceNo, quality, transport, options.
    for (const DemoCamera& camera : site.cameras) {
        const NetworkVideoSourceRec c = channelRecord(camera);
        lines.push_back("sd:AddChannel " + p + " " + quoted(c.sourceId) + " " + quoted(c.address) +
                        " " + std::to_string(c.livePort) + " " + std::to_string(c.playbackPort) +
                        " " + std::to_string(c.cmdPort) + " " + quoted(c.userName) + " \"\" " +
                        quoted(c.label) + " " + std::to_string(c.sourceNo) + " " +
                        quoted(c.streamQuality) + " \"\" \"\"");
    }
    // The channels end the line because their number varies. Quad ends in "2x2" "" "CamA" "CamB"
    // "CamC" "CamD", the first being D1.
    for (const DemoPattern& pattern : site.patterns)
        lines.push_back("sd:AddPattern " + p + " " + quoted(pattern.name) + " " +
                        quoted(pattern.label) + " " + quoted(pattern.patternType) + " \"\"" +
                        quotedList(pattern.channels));
    // Dwell and rounds are sent unquoted before the items: the demo's tour ends in 10 0 "Quad"
    // "Single".
    for (const DemoTour& tour : site.tours)
        lines.push_back("sd:AddTour " + p + " " + quoted(tour.name) + " " + quoted(tour.label) +
                        " " + std::to_string(tour.dwell) + " " + std::to_string(tour.rounds) +
                        quotedList(tour.items));
    return lines;
}

std::string demoStationCatalogue(const DemoSite& site) {
    station::StationState catalogue;
    for (const DemoCamera& camera : site.cameras)
        catalogue.addChannel(channelRecord(camera));
    // Labels of patterns and tours are left out here: only the pad's script carries them. Names
    // and items must match that script, since the pad and the stations refer to the same tours by
    // them.
    for (const DemoPattern& pattern : site.patterns)
        catalogue.addPattern({pattern.name, pattern.patternType, "", pattern.channels});
    for (const DemoTour& tour : site.tours)
        catalogue.addTour({tour.name, tour.dwell, tour.rounds, tour.items});
    return station::composeStateFile(catalogue);
}

} // namespace kx::host
