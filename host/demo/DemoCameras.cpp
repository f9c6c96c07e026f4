// Simulated cameras for the demo's channels.
#include "demo/DemoCameras.h"

#include <log4cplus/loggingmacros.h>

#include "shell/HostLog.h"
#include "station/video/VideoBuild.h"

#ifndef SD_WITHOUT_VIDEO
#include "cameras/CameraSimulator.h"
#endif

namespace kx::host {
namespace {

void notStarted(const char* why) {
    LOG4CPLUS_ERROR(hostLogger("Demo"), "cameras not started: " << why);
}

#ifndef SD_WITHOUT_VIDEO
// Owns the simulator, so destroying the DemoCameras that the caller holds destroys the simulator
// with it, through the virtual destructor.
struct SimulatedCameras final : DemoCameras {
    explicit SimulatedCameras(std::vector<cameras::CameraSpec> specs)
        : simulator(std::move(specs), "") {}
    cameras::CameraSimulator simulator;
};
#endif

} // namespace

#ifdef SD_WITHOUT_VIDEO
// Takes the same arguments as the version with video, so callers need no #ifdef; they get null, as
// after a failed start.
std::unique_ptr<DemoCameras> startDemoCameras(const std::vector<DemoCamera>&, std::ostream&) {
    notStarted(station::video::kNoVideoInThisBuild);
    return nullptr;
}
#else
std::unique_ptr<DemoCameras> startDemoCameras(const std::vector<DemoCamera>& cameras,
                                              std::ostream& out) {
    std::vector<cameras::CameraSpec> specs;
    const char* patterns[] = {"smpte", "ball", "pinwheel", "circular"};
    for (size_t i = 0; i < cameras.size(); ++i) {
        cameras::CameraSpec spec;
        spec.label = cameras[i].id + " " + cameras[i].label;
        spec.address = cameras[i].address;
        spec.livePort = cameras[i].livePort;
        spec.playbackPort = cameras[i].playbackPort;
        spec.sourceNo = cameras[i].sourceNo;
        // The patterns repeat after the fourth camera: index 4 gets "smpte" again, as index 0
        // does.
        spec.pattern = patterns[i % std::size(patterns)];
        specs.push_back(std::move(spec));
    }
    // A failure to build the simulator ends here as a log line and a null result, so the caller
    // must check for null but needs no catch.
    try {
        auto started = std::make_unique<SimulatedCameras>(std::move(specs));
        // Printed only once the simulator exists, so a start that fails in its constructor prints
        // no camera line.
        for (const cameras::ServedCamera& camera : started->simulator.cameras())
            out << "camera " << camera.label << ": " << camera.liveUrl() << "\n";
        return started;
    } catch (const std::exception& error) {
        notStarted(error.what());
        return nullptr;
    }
}
#endif

} // namespace kx::host
