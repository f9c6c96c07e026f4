// `screendeck-host demo`: two monitor stations in process on free loopback
// ports, the standard host, and pad "Pad1" opened on them. Without --script it
// serves the pad and each station's wall in the browser (the addresses are
// printed), with simulated cameras for the channels and stations that play
// them, until interrupted; with --script it plays an operator session on the
// headless widget service and prints what each station shows.
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "cli/CommandLine.h"
#include "cli/ConsoleLogging.h"
#include "commands/ConsoleSources.h"
#include "commands/ControlTokenOptions.h"
#include "commands/Subcommand.h"
#include "commands/WebOptions.h"
#include "control/ControlInput.h"
#include "control/ControlPort.h"
#include "demo/ChannelDragSources.h"
#include "demo/DemoCameras.h"
#include "demo/DemoSetup.h"
#include "demo/DemoStations.h"
#include "demo/OperatorScript.h"
#include "demo/OperatorSession.h"
#include "demo/StationPrinter.h"
#include "runtime/HostRuntime.h"
#include "shell/HostLog.h"
#include "widgets/HeadlessWidgetService.h"

namespace kx::host {
namespace {

constexpr const char* kPad = "Pad1";
// The demo raises an alarm on one of the pad's cameras this often.
constexpr std::chrono::seconds kAlarmEvery{45};

constexpr const char* kDemoAbout = R"(
The pad "Pad1" gets the monitors "Lobby" and "Gate" (one station each, on
127.0.0.1 at free ports, each with a fresh access token that only the pad
knows), the channels CamA to CamD, the patterns "Quad" and "Single" and the
tour "Rounds". Without --script (and unless --no-video) the demo also serves
simulated cameras for CamA to CamD (127.0.0.11 to 127.0.0.14, live port 3514,
playback port 60006) and its stations play every visible position's stream.

Without --script the pad is served in the browser: the program prints
  pad Pad1: http://127.0.0.1:<port>/pad/Pad1#token=<token>
as soon as it can be opened. Beside the pad the page lists the channels and
the alarms (one is raised every 45 seconds, and on the page's button) to drag
onto its display windows.
Each station serves its wall, /metrics and /healthz (same token) on a port of
its own; with --web HOST:PORT at a fixed port the walls take the next ports,
Lobby then Gate.

An operator session (a sample: examples/operator-session.txt) has one action a
line; each action's effects settle before the next one:
)";

struct DemoOptions {
    std::string script;
    bool noVideo = false;
    uint16_t controlPort = 0;
    ControlTokenOptions controlToken;
    cli::LoggingOptions logging;
    WebOptions web;
};

// What the options name, read before anything starts: the session's
// actions, the control port's token and the console's web port (its TLS
// files loaded), so that a bad option starts no camera.
struct DemoInputs {
    std::vector<OperatorAction> actions;
    std::string controlToken; // when the control port opens
    WebConfig web;            // without a console: none
};

// Null (with the reason on standard error) for options that cannot be used.
std::optional<DemoInputs> readDemoInputs(const DemoOptions& options) {
    DemoInputs inputs;
    try {
        cli::configureLogging(options.logging.propertiesFile, options.logging.level);
        if (!options.script.empty()) {
            std::ifstream in(options.script);
            if (!in)
                throw std::runtime_error("cannot read " + options.script);
            inputs.actions = parseOperatorScript(in, options.script);
        }
        if (options.script.empty()) {
            HostConfig console;
            console.web.listen = net::HostPort{"127.0.0.1", 0};
            applyWebOptions(options.web, console);
            inputs.web = console.web;
        }
        if (options.controlPort != 0) {
            inputs.controlToken = controlToken(options.controlToken);
            if (inputs.controlToken.empty())
                throw std::runtime_error(std::string("--control-port needs a token, in $") +
                                         kControlTokenVariable + " or --control-token-file");
        }
    } catch (const std::exception& e) {
        std::cerr << "screendeck-host demo: " << e.what() << "\n";
        return std::nullopt;
    }
    return inputs;
}

// The standard host with the demo pad's startup script, its widgets on the
// web console when there is one, and the control port when asked for.
HostConfig demoHostConfig(const DemoOptions& options, const DemoInputs& inputs,
                          const std::vector<DemoStation>& stations, bool console) {
    HostConfig config = standardHostConfig();
    config.control.startup = demoStartupScript(kPad, demoMonitors(stations));
    if (console) {
        config.web = inputs.web;
        for (ServiceConfig& service : config.services)
            if (service.name == "widgets")
                service.className = "WebWidgets";
    }
    if (options.controlPort != 0) {
        config.control.listen = net::HostPort{"127.0.0.1", options.controlPort};
        config.control.token = inputs.controlToken;
    }
    return config;
}

void printStations(const std::vector<DemoStation>& stations) {
    for (const DemoStation& s : stations)
        printStationState(std::cout, s.name + " " + s.station->address(), s.station->state());
}

// Serves the console until Ctrl+C.
void runConsole(boost::asio::io_context& loop, const HostRuntime& runtime,
                const std::vector<DemoStation>& stations) {
    for (const DemoStation& s : stations)
        std::cout << "station " << s.name << " on " << s.station->address() << "\n";
    if (const ControlPort* port = runtime.controlPort())
        std::cout << "control port " << port->address()
                  << ": send  @open \"Ctrl\" \"<token>\" \"\" \"\"  then sd: command lines\n";
    else
        std::cout << "no control port (give --control-port, and the token in "
                  << kControlTokenVariable << " or --control-token-file)\n";
    std::cout << "Ctrl+C stops the demo and prints what each station shows" << std::endl;
    boost::asio::signal_set signals(loop, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& error, int) {
        if (!error)
            loop.stop();
    });
    if (loop.stopped())
        loop.restart();
    loop.run();
}

int runDemo(const DemoOptions& options) {
    const std::optional<DemoInputs> inputs = readDemoInputs(options);
    if (!inputs)
        return cli::kExitUsage;
    const bool console = options.script.empty();
    // A scripted session checks what the stations hold; pictures are for
    // people watching.
    const bool video = console && !options.noVideo;
    const DemoSite site = demoSite();
    std::unique_ptr<DemoCameras> cameras;
    if (video)
        cameras = startDemoCameras(site.cameras, std::cout);

    boost::asio::io_context loop;
    std::vector<DemoStation> stations = startDemoStations(loop, {"Lobby", "Gate"}, site, video);
    HostConfig config;
    try {
        config = demoHostConfig(options, *inputs, stations, console);
        if (console)
            serveDemoWalls(loop, stations, config, std::cout);
    } catch (const std::exception& e) {
        std::cerr << "screendeck-host demo: " << e.what() << "\n";
        return cli::kExitUsage;
    }
    // Before the runtime: its pages refer to the sources until they close.
    ChannelDragSources sources(loop, console ? kAlarmEvery : std::chrono::seconds(0));
    std::unique_ptr<HostRuntime> runtime;
    try {
        runtime = std::make_unique<HostRuntime>(loop, config);
    } catch (const std::exception& e) {
        LOG4CPLUS_FATAL(hostLogger<"Demo">(), e.what());
        return cli::kExitFailed;
    }
    auto* widgets = runtime->shell().findServiceAs<HeadlessWidgetService>("widgets");
    offerDragSources(*runtime, config, sources);
    bool started = false;
    runtime->start([&] { started = true; });
    const std::string topBar = std::string(kPad) + ".TopBar";
    const bool connected = runLoopUntil(
        loop,
        [&] {
            const auto* bar = widgets->model().find(topBar);
            return started && bar != nullptr && bar->style() == "SD_ActiveInfoBar";
        },
        std::chrono::seconds(10));
    settleLoop(loop);
    if (!connected)
        LOG4CPLUS_ERROR(hostLogger<"Demo">(), "pad " << kPad << " did not reach its first station");

    if (!console) {
        OperatorSession session(loop, widgets->model(), runtime->control(), std::cout);
        const int failed = session.play(inputs->actions);
        printStations(stations);
        runtime.reset();
        return failed == 0 && connected ? 0 : 1;
    }
    runConsole(loop, *runtime, stations);
    printStations(stations);
    runtime.reset();
    return cli::kExitDone;
}

const SubcommandRegistration demoRegistration(
    "demo", "Run pad \"Pad1\" on two in-process monitor stations", [](CLI::App& sub) {
        auto options = std::make_shared<DemoOptions>();
        sub.add_option("--script", options->script,
                       "operator session to play; then print what each station shows and exit")
            ->check(CLI::ExistingFile);
        sub.add_flag("--no-video", options->noVideo,
                     "serve no cameras and play no video on the stations");
        sub.add_option("--control-port", options->controlPort,
                       "open the control port on 127.0.0.1 at this port (needs its token)");
        addControlTokenOption(sub, options->controlToken, "--control-token-file");
        cli::addLoggingOptions(sub, options->logging);
        addWebOptions(sub, options->web);
        sub.footer(std::string(kDemoAbout) + operatorScriptFormat());
        return [options] { return runDemo(*options); };
    });

} // namespace
} // namespace kx::host
