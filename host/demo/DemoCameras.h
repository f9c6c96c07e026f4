// The demo's own simulated cameras: one for each demo channel, at the
// channel's loopback address and ports, so the stations' walls have video.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "demo/DemoSetup.h"

namespace kx::host {

// The cameras while they serve: they stop when it goes. Opaque, so that a
// build without video (and without the simulator) makes the demo the same.
class DemoCameras {
public:
    virtual ~DemoCameras() = default;
};

// Starts the cameras and prints one line per camera; null (with an ERROR
// line) when they cannot be served, e.g. because another demo holds the
// ports or the build has no video: the demo then runs on with walls that
// show the streams as failed.
std::unique_ptr<DemoCameras> startDemoCameras(const std::vector<DemoCamera>& cameras,
                                              std::ostream& out);

} // namespace kx::host
