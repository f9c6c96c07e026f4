// The demo's host configuration and startup script.
#include "demo/DemoSetup.h"

namespace kx::host {
namespace {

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

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

const char* standardHostToml() { return kStandardHost; }

HostConfig standardHostConfig() { return parseHostConfig(kStandardHost, ".", "<standard host>"); }

std::vector<DemoCamera> demoCameras() {
    return {
        {"CamA", "127.0.0.11", "Entrance", 1},
        {"CamB", "127.0.0.12", "Car park", 2},
        {"CamC", "127.0.0.13", "Loading bay", 3},
        {"CamD", "127.0.0.14", "Reception", 4},
    };
}

std::vector<std::string> demoStartupScript(const std::string& pad,
                                           const std::vector<DemoMonitor>& monitors,
                                           const std::vector<DemoCamera>& cameras) {
    const std::string p = quoted(pad);
    std::vector<std::string> lines;
    lines.push_back("sd:AddScreenDeckWindow " + p + " 0 0 800 600 \"demo\" " +
                    "\":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:\"");
    for (const DemoMonitor& m : monitors)
        lines.push_back("sd:AddMonitorInfo " + p + " \"127.0.0.1\" " + std::to_string(m.port) +
                        " " + quoted(m.token) + " \"\" " + quoted(m.name));
    // A channel: sourceId, address, live, playback and command port, user,
    // password (none in the demo), label, sourceNo, quality, transport, options.
    for (const DemoCamera& c : cameras)
        lines.push_back("sd:AddChannel " + p + " " + quoted(c.id) + " " + quoted(c.address) + " " +
                        std::to_string(c.livePort) + " " + std::to_string(c.playbackPort) +
                        " 80 \"admin\" \"\" " + quoted(c.label) + " " + std::to_string(c.sourceNo) +
                        " \"Best\" \"\" \"\"");
    lines.push_back("sd:AddPattern " + p +
                    " \"Quad\" \"Four corners\" \"2x2\" \"\" \"CamA\" \"CamB\" \"CamC\" \"CamD\"");
    lines.push_back("sd:AddPattern " + p + " \"Single\" \"Entrance only\" \"1x1\" \"\" \"CamA\"");
    lines.push_back("sd:AddTour " + p + " \"Rounds\" \"Night rounds\" 10 0 \"Quad\" \"Single\"");
    return lines;
}

} // namespace kx::host
