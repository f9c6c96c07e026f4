// A camera that answers RTSP badly, on a loopback address of a test's own:
// one byte at a time, a body without end, or a header without end. Serves
// each connection in turn on a thread of its own until destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kx::station {

class MisbehavingCamera {
public:
    enum Kind {
        Drip,        // the status line, a byte every 200 ms
        EndlessBody, // a 2 GB Content-Length, then bytes as fast as they go
        HugeHeader,  // a header line that never ends
    };
    // Throws std::runtime_error when it cannot listen.
    MisbehavingCamera(std::string address, Kind kind);
    ~MisbehavingCamera();
    MisbehavingCamera(const MisbehavingCamera&) = delete;
    MisbehavingCamera& operator=(const MisbehavingCamera&) = delete;

    const std::string& address() const { return address_; }
    uint16_t port() const { return port_; }
    // Connections accepted so far.
    unsigned connections() const { return connections_; }

private:
    void serve();
    void misbehave(int connection);

    const std::string address_;
    const Kind kind_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> connections_{0};
    std::thread thread_;
};

} // namespace kx::station
