// A set of simulated cameras on loopback RTSP servers, run on a GLib main
// loop of their own thread: live video at rtsp://<address>:<livePort>/live/<n>,
// recorded video at rtsp://<address>:<playbackPort>/playback/<n>?start=..&rate=..
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cameras/CameraConfig.h"

namespace kx::cameras {

// A camera as bound.
struct ServedCamera {
    std::string label;
    std::string address;
    uint16_t livePort = 0;
    uint16_t playbackPort = 0;
    int32_t sourceNo = 0;
    bool hasLogin = false;

    std::string liveUrl() const;
    std::string playbackUrl() const; // without the query
};

// Owns its thread and servers; start and stop from one thread. Cameras on one
// address and port share a server; a server holding a camera with a login
// asks every client of that camera for it (digest); one user name maps to one
// login per server.
class CameraSimulator {
public:
    // Binds every server and starts serving; throws CameraConfigError for bad
    // cameras and std::runtime_error when a port cannot be bound. recordPath
    // empty: no record (see ServedRecord).
    CameraSimulator(std::vector<CameraSpec> cameras, const std::string& recordPath);
    // Closes every client and stops the thread.
    ~CameraSimulator();
    CameraSimulator(const CameraSimulator&) = delete;
    CameraSimulator& operator=(const CameraSimulator&) = delete;

    const std::vector<ServedCamera>& cameras() const { return served_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<ServedCamera> served_;
};

} // namespace kx::cameras
