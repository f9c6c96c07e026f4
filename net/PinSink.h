// What an outbound pin tells the endpoint wired to it.
#pragma once

#include <string_view>

namespace kx::net {

// Every call comes from the loop, never from inside a call made on the pin
// or the socket service, so a sink may call back into either.
class PinSink {
public:
    // The link is open (@ok received): command lines may flow. Event kind 1.
    virtual void onConnected() = 0;
    // An open link is gone: closed by a re-point, lost, or dropped. Event kind 2.
    virtual void onDisconnected() = 0;
    // One command line from the station, without its LF. Valid during the call.
    virtual void onLine(std::string_view line) = 0;

protected:
    ~PinSink() = default;
};

} // namespace kx::net
