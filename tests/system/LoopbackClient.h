// A blocking TCP client on 127.0.0.1 for tests, every read bounded by a timeout.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::systemtest {

class LoopbackClient {
public:
    // Connects to 127.0.0.1:port; isOpen() tells whether it worked.
    explicit LoopbackClient(uint16_t port);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Sends the bytes as they are (no line feed added).
    bool send(std::string_view bytes);
    // The next line without its LF, or null on timeout or end of stream.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Whether the peer closes the connection within the timeout (data before
    // the end is skipped).
    bool closedByPeer(std::chrono::milliseconds timeout);
    void close();

private:
    int fd_ = -1;
    std::string pending_;
};

// Dial a fresh connection and read a station's state report: `@state "<token>"`.
std::optional<std::string> queryStationState(uint16_t port, const std::string& token);

} // namespace kx::systemtest
