// Simulated cameras for the demo's channels.
#include "demo/DemoCameras.h"

#include <log4cplus/loggingmacros.h>

#include "shell/HostLog.h"

namespace kx::host {

std::unique_ptr<cameras::CameraSimulator> startDemoCameras(const std::vector<DemoCamera>& cameras,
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
        spec.pattern = patterns[i % std::size(patterns)];
        specs.push_back(std::move(spec));
    }
    try {
        auto simulator = std::make_unique<cameras::CameraSimulator>(std::move(specs), "");
        for (const cameras::ServedCamera& camera : simulator->cameras())
            out << "camera " << camera.label << ": " << camera.liveUrl() << "\n";
        return simulator;
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(hostLogger("Demo"), "cameras not started: " << error.what());
        return nullptr;
    }
}

} // namespace kx::host
