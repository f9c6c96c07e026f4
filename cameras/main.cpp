// screendeck-cameras: simulated cameras for walls to watch. Serves each camera
// of a TOML file on its loopback address until signalled, or until the time
// asked for is up.
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "cameras/CameraConfig.h"
#include "cameras/CameraSimulator.h"
#include "cli/CommandLine.h"

namespace {

// A raw string, so the quotes and line breaks of the sample reach --help as typed.
constexpr const char* kFooter = R"(
Cameras file:
  [[camera]]
  label = "Entrance"         # burnt into the picture, with a clock
  address = "127.0.0.11"     # a loopback IP address
  live_port = 3514           # 0: any free port
  playback_port = 60006      # may equal live_port
  source = 1
  user = "viewer"            # optional: then clients must log in (digest)
  password = "..."
  pattern = "ball"           # optional videotestsrc pattern, default smpte
  codec = "jpeg"             # optional: h264 (the default) or jpeg
  width = 1280               # optional picture size, default 1280x720
  height = 720

Pictures: 25 a second, with the label, a clock and, along the bottom edge,
the capture time as 48 black (0) and white (1) blocks, milliseconds since the
epoch, most significant bit on the left. H.264 has no B-frames and a key
frame every second.

Streams:
  rtsp://<address>:<live_port>/live/<source>            the clock shows now
  rtsp://<address>:<playback_port>/playback/<source>?start=<unix seconds>&rate=<rate>
                                                        the clock starts at start and
                                                        runs at rate (negative: backward)
Output:
  One line per camera once every port is bound:
    camera <source> live <url> playback <url>
  then  ready . Errors go to standard error.)";

// Set by the signal handler and polled by the loop in main; volatile sig_atomic_t is a type that a
// handler may write.
volatile std::sig_atomic_t stopRequested = 0;

// Sets the flag and nothing more, since little else is allowed inside a handler; main leaves its
// loop on seeing it.
void requestStop(int) { stopRequested = 1; }

} // namespace

int main(int argc, char** argv) {
    // Setting up the options may throw too (memory): every exception ends in
    // an exit code.
    try {
        CLI::App app{"screendeck-cameras: simulated cameras serving a test picture over RTSP",
                     "screendeck-cameras"};
        std::string configPath;
        std::string recordPath;
        // 0 stands for no time limit. The option's range starts at 1, so 0 can only mean that it
        // was not given.
        int exitAfter = 0;
        app.add_option("cameras", configPath, "TOML file of the cameras")->required();
        app.add_option("--record", recordPath,
                       "append one JSON line per connection and per stream played to this file");
        app.add_option("--exit-after", exitAfter,
                       "stop after this many seconds (without it: when signalled)")
            ->check(CLI::Range(1, 7 * 24 * 3600));
        app.footer(kFooter);
        // Comes after the footer is set, because it appends the exit codes to the footer it finds.
        kx::cli::addProgramBasics(app);
        // A value here means that help, the version or an error has been printed; the cameras file
        // is then not opened.
        if (const std::optional<int> exit = kx::cli::parseCommandLine(app, argc, argv))
            return *exit;

        std::ifstream in(configPath, std::ios::binary);
        if (!in)
            throw kx::cameras::CameraConfigError("cannot read " + configPath);
        std::ostringstream text;
        text << in.rdbuf();
        // The constructor returns with every port bound or throws, so no camera line and no
        // "ready" is printed for a set that failed to start.
        kx::cameras::CameraSimulator simulator(
            kx::cameras::parseCameraConfig(text.str(), configPath), recordPath);
        for (const auto& camera : simulator.cameras())
            std::cout << "camera " << camera.sourceNo << " live " << camera.liveUrl()
                      << " playback " << camera.playbackUrl() << "\n";
        // endl flushes the camera lines along with this one, so a program reading them through a
        // pipe gets them at once.
        std::cout << "ready" << std::endl;
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        // The steady clock keeps the deadline in place when the system time is changed. With
        // exitAfter 0 the deadline has already passed, which is why the loop tests exitAfter
        // first.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(exitAfter);
        // The flag and the deadline are looked at about every 100 ms, so a stop can take that much
        // longer to be noticed.
        while (stopRequested == 0 &&
               (exitAfter == 0 || std::chrono::steady_clock::now() < deadline))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } catch (const kx::cameras::CameraConfigError& error) {
        std::cerr << "screendeck-cameras: " << error.what() << "\n";
        // A bad or unreadable cameras file ends in 2; a port that cannot be bound ends in 1,
        // through the handler below.
        return kx::cli::kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "screendeck-cameras: " << error.what() << "\n";
        return kx::cli::kExitFailed;
    }
    // The simulator went out of scope with the try block, so its clients are closed and its thread
    // stopped before the exit code is returned.
    return kx::cli::kExitDone;
}
