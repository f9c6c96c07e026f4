// The demo's own simulated cameras: one for each demo channel, at the
// channel's loopback address and ports, so the stations' walls have video.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "cameras/CameraSimulator.h"
#include "demo/DemoSetup.h"

namespace kx::host {

// Starts the cameras and prints one line per camera; null (with an ERROR
// line) when they cannot be served, e.g. because another demo holds the
// ports: the demo then runs on with walls that show the streams as failed.
std::unique_ptr<cameras::CameraSimulator> startDemoCameras(const std::vector<DemoCamera>& cameras,
                                                           std::ostream& out);

} // namespace kx::host
